import { splitProps } from "solid-js";
import { cn } from "./cn";

export function Table(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <div class="relative w-full overflow-auto">
      <table class={cn("w-full caption-bottom text-sm", local.class)} {...rest} />
    </div>
  );
}

export function TableHeader(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return <thead class={cn("[&_tr]:border-b", local.class)} {...rest} />;
}

export function TableBody(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return <tbody class={cn("[&_tr:last-child]:border-0", local.class)} {...rest} />;
}

export function TableRow(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <tr
      class={cn(
        "border-b transition-colors hover:bg-muted/50 data-[state=selected]:bg-muted",
        local.class,
      )}
      {...rest}
    />
  );
}

export function TableHead(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return (
    <th
      class={cn("h-10 px-2 text-left align-middle font-medium text-muted-foreground", local.class)}
      {...rest}
    />
  );
}

export function TableCell(props) {
  const [local, rest] = splitProps(props, ["class"]);
  return <td class={cn("p-2 align-middle", local.class)} {...rest} />;
}
