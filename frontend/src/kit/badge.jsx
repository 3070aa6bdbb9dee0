import { splitProps } from "solid-js";
import { cn } from "./cn";

const variants = {
  default: "border-transparent bg-primary text-primary-foreground",
  secondary: "border-transparent bg-secondary text-secondary-foreground",
  outline: "text-foreground",
  success: "border-success-foreground bg-success text-success-foreground",
  warning: "border-warning-foreground bg-warning text-warning-foreground",
  error: "border-error-foreground bg-error text-error-foreground",
};

/** An inline label; `variant` picks its colours. */
export function Badge(props) {
  const [local, rest] = splitProps(props, ["class", "variant"]);
  return (
    <div
      data-variant={local.variant ?? "default"}
      class={cn(
        "inline-flex items-center rounded-md border px-2.5 py-0.5 text-xs font-semibold",
        "transition-colors focus:ring-2 focus:ring-ring ring-offset-background focus:ring-offset-2 focus:outline-none",
        variants[local.variant ?? "default"],
        local.class,
      )}
      {...rest}
    />
  );
}
