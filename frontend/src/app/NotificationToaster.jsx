import { Toaster } from "solid-sonner";

// This toast library keeps 24px from the window's edges by default; the page keeps 32px.
const EDGE_OFFSET = 32;

/** Where the short confirmations appear. */
export function NotificationToaster(props) {
  return (
    <Toaster
      theme={props.theme}
      position={props.position}
      duration={props.duration}
      offset={EDGE_OFFSET}
      style={{
        "--normal-bg": "var(--background)",
        "--normal-text": "var(--foreground)",
        "--normal-border": "var(--border)",
      }}
      toastOptions={{
        // The library's toast rules are unlayered and would beat a plain utility class.
        classes: { toast: "!shadow-lg", description: "!text-muted-foreground" },
      }}
    />
  );
}
