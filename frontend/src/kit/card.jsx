import { splitProps } from "solid-js";
import { cn } from "./cn";

export function Card(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <div
      class={cn("rounded-lg border bg-card text-card-foreground shadow-sm", local.class)}
      {...rest}
    />
  );
}

export function CardHeader(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return <div class={cn("flex flex-col gap-1.5 p-6", local.class)} {...rest} />;
}

export function CardTitle(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <h3 class={cn("text-lg leading-none font-semibold tracking-tight", local.class)} {...rest} />
  );
}

export function CardContent(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return <div class={cn("p-6 pt-0", local.class)} {...rest} />;
}
