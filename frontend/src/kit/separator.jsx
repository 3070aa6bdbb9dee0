import { splitProps } from "solid-js";
import * as SeparatorPrimitive from "@kobalte/core/separator";
import { cn } from "./cn";

export function Separator(props) {
  const [local, rest] = splitProps(props, ["class", "orientation"]);
  return (
    <SeparatorPrimitive.Root
      orientation={local.orientation ?? "horizontal"}
      class={cn(
        "shrink-0 border-none bg-border",
        (local.orientation ?? "horizontal") === "vertical" ? "h-full w-px" : "h-px w-full",
        local.class,
      )}
      {...rest}
    />
  );
}
