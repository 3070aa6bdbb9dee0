import { Toaster } from "solid-sonner";

/** Where the short confirmations appear. */
export function NotificationToaster(props) {
  return (
    <Toaster
      theme={props.theme}
      position={props.position}
      duration={props.duration}
      style={{
        "--normal-bg": "var(--background)",
        "--normal-text": "var(--foreground)",
        "--normal-border": "var(--border)",
      }}
      toastOptions={{
        classes: { toast: "shadow-lg", description: "!text-muted-foreground" },
      }}
    />
  );
}
