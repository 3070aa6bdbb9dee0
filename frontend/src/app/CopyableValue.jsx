import { Show, splitProps } from "solid-js";
import { toast } from "solid-sonner";
import { cn } from "../kit/cn";
import { Identifier } from "../report/Identifier";
import { FOCUS_RING, pressable } from "../kit/pressable";
import { numberText } from "../text/numberText";

/**
 * A value that copies its text to the clipboard when clicked. With `kind`, it is an `Identifier`
 * of that kind (`wraps` as there).
 */
export function CopyableValue(props) {
  const [local, rest] = splitProps(props, ["value", "class", "kind", "wraps"]);
  const text = () => numberText(local.value);
  const shown = () => (local.value == null ? "-" : text());

  const copy = async () => {
    const copied = text();
    if (copied === "" || copied === "-") return;
    try {
      await navigator.clipboard.writeText(copied);
    } catch {
      return; // a clipboard that refuses is not worth a message
    }
    toast.success("Copied to clipboard", { description: copied, duration: 1500 });
  };

  return (
    <span
      {...rest}
      {...pressable(copy)}
      title="Click to copy"
      class={cn(
        "-mx-1 cursor-pointer rounded px-1 transition-colors hover:bg-muted active:bg-muted/80",
        FOCUS_RING,
        local.class,
      )}
    >
      <Show when={local.kind && local.value != null} fallback={shown()}>
        <Identifier text={text()} kind={local.kind} wraps={local.wraps} />
      </Show>
    </span>
  );
}
