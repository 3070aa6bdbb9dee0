import { splitProps } from "solid-js";
import * as ButtonPrimitive from "@kobalte/core/button";
import { cn } from "./cn";

const variants = {
  default: "bg-primary text-primary-foreground hover:bg-primary/90",
  destructive: "bg-destructive text-destructive-foreground hover:bg-destructive/90",
  outline: "border border-input hover:bg-accent hover:text-accent-foreground",
  secondary: "bg-secondary text-secondary-foreground hover:bg-secondary/80",
  ghost: "hover:bg-accent hover:text-accent-foreground",
  link: "text-primary underline-offset-4 hover:underline",
};

const sizes = {
  default: "h-10 px-4 py-2",
  sm: "h-9 px-3 text-xs",
  lg: "h-11 px-8",
  icon: "size-10",
};

/** A button; `variant` picks its colours and `size` its height and padding. */
export function Button(props) {
  const [local, rest] = splitProps(props, ["class", "variant", "size"]);
  return (
    <ButtonPrimitive.Root
      data-variant={local.variant ?? "default"}
      class={cn(
        "inline-flex items-center justify-center gap-2 rounded-md text-sm font-medium whitespace-nowrap",
        "transition-colors focus-visible:ring-2 focus-visible:ring-ring ring-offset-background focus-visible:ring-offset-2",
        "focus-visible:outline-none disabled:pointer-events-none disabled:opacity-50",
        "[&_svg]:pointer-events-none [&_svg]:size-4",
        variants[local.variant ?? "default"],
        sizes[local.size ?? "default"],
        local.class,
      )}
      {...rest}
    />
  );
}
