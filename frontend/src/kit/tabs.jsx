import { splitProps } from "solid-js";
import * as TabsPrimitive from "@kobalte/core/tabs";
import { cn } from "./cn";

/** One value selected; only the selected panel is rendered. */
export const Tabs = TabsPrimitive.Root;

export function TabsList(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <TabsPrimitive.List
      class={cn(
        "inline-flex h-10 items-center justify-center rounded-md bg-muted p-1 text-muted-foreground",
        local.class,
      )}
      {...rest}
    />
  );
}

export function TabsTrigger(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <TabsPrimitive.Trigger
      class={cn(
        "inline-flex items-center justify-center rounded-sm px-3 py-1.5 text-sm font-medium whitespace-nowrap",
        "transition-all focus-visible:ring-2 focus-visible:ring-ring ring-offset-background focus-visible:ring-offset-2",
        "focus-visible:outline-none disabled:pointer-events-none disabled:opacity-50",
        "data-[selected]:bg-background data-[selected]:text-foreground data-[selected]:shadow-sm",
        local.class,
      )}
      {...rest}
    />
  );
}

export function TabsContent(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <TabsPrimitive.Content
      class={cn(
        "mt-2 ring-offset-background focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 focus-visible:outline-none",
        local.class,
      )}
      {...rest}
    />
  );
}
