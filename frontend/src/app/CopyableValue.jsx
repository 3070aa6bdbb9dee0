import { splitProps } from "solid-js";
import { toast } from "solid-sonner";
import { cn } from "../kit/cn";

/** A value that copies its text to the clipboard when clicked. */
export function CopyableValue(props) {
  const [local, rest] = splitProps(props, ["value", "class"]);
  const shown = () => (local.value == null ? "-" : String(local.value));

  const copy = async () => {
    const text = local.value == null ? "" : String(local.value);
    if (text === "" || text === "-") return;
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      return; // a clipboard that refuses is not worth a message
    }
    toast.success("Copied to clipboard", { description: text, duration: 1500 });
  };

  return (
    <span
      {...rest}
      title="Click to copy"
      onClick={copy}
      class={cn(
        "-mx-1 cursor-pointer rounded px-1 transition-colors hover:bg-muted active:bg-muted/80",
        local.class,
      )}
    >
      {shown()}
    </span>
  );
}
