import { splitProps } from "solid-js";
import * as TextFieldPrimitive from "@kobalte/core/text-field";
import { cn } from "./cn";

export function TextField(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return <TextFieldPrimitive.Root class={cn("flex flex-col gap-1", local.class)} {...rest} />;
}

export function TextFieldInput(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <TextFieldPrimitive.Input
      type="text"
      class={cn(
        "flex h-10 w-full rounded-md border border-input bg-transparent px-3 py-2 text-sm",
        "placeholder:text-muted-foreground focus-visible:ring-2 focus-visible:ring-ring",
        "ring-offset-background focus-visible:ring-offset-2 focus-visible:outline-none",
        "disabled:cursor-not-allowed disabled:opacity-50",
        "data-[invalid]:border-error-foreground data-[invalid]:text-error-foreground",
        local.class,
      )}
      {...rest}
    />
  );
}
