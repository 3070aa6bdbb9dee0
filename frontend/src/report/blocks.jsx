// Small building blocks shared by the report's tabs.
import { Show } from "solid-js";
import { CopyableValue } from "../app/CopyableValue";
import { Badge } from "../kit/badge";
import { Card, CardHeader, CardTitle } from "../kit/card";
import { cn } from "../kit/cn";
import { Table } from "../kit/table";

/** A `Card` with its heading; `small` gives the small title. */
export function TitledCard(props) {
  return (
    <Card class={props.class}>
      <CardHeader class="pb-3">
        <CardTitle class={props.small ? "text-sm" : "text-lg"}>{props.title}</CardTitle>
      </CardHeader>
      {props.children}
    </Card>
  );
}

export function RowsGrid(props) {
  return (
    <div class={cn("grid grid-cols-1 gap-x-8 sm:grid-cols-2", props.class)}>{props.children}</div>
  );
}

export function BadgeRow(props) {
  return <div class="mb-3 flex flex-wrap gap-2">{props.children}</div>;
}

export function SubHeading(props) {
  return <h4 class="mb-2 text-sm font-medium">{props.children}</h4>;
}

/**
 * Long values wrap anywhere inside their cells, as all text does, so a column's own content never
 * holds it wide: a column is never narrower than its head's text, kept on one line, than the
 * minimum width its head sets, or than the room (`ROOM`) its values' block keeps for an
 * identifier of the usual length.
 */
export function DataTable(props) {
  return (
    <Table
      class={cn(
        "[&_td]:px-2 [&_td]:py-1 [&_tbody_tr]:text-xs",
        "[&_th]:text-xs [&_th]:whitespace-nowrap",
      )}
    >
      {props.children}
    </Table>
  );
}

/**
 * Room, in the value's own font, for identifiers of their usual length, so they stay on one line
 * however long their neighbours are; a longer value still wraps inside its cell. Set on a block
 * inside the cell: a cell's padding would count against a minimum width set on the cell itself.
 * Digits are one `ch` wide in both faces, every character is in monospace.
 */
export const ROOM = {
  pciSlot: "min-w-[12.25ch]", // 0000:00:1f.3
  hexIds: "min-w-[9.25ch]", // 8086:a7a1
  usbNumber: "min-w-[3.25ch]", // 001
  mac: "min-w-[17.25ch]", // a4:83:e7:00:11:22
  // An interface's state in its badge, whose padding and border count against the room: UNKNOWN.
  interfaceState: "min-w-[calc(8.75ch_+_1.375rem)]",
  ipv4: "min-w-[18.25ch]", // 255.255.255.255/32
  // Up to 15 characters (the kernel's limit), in the proportional face: enx00e04c680001.
  interfaceName: "min-w-[15.25ch]",
  // The full form with a subnet's prefix length, where the window is wide enough to hold it.
  ipv6: "lg:min-w-[42.25ch]", // 2001:0db8:0000:0000:0000:ff00:0042:8329/64
  interfaceType: "min-w-[7.75ch]", // Loopback, Ethernet
};

export function LogBox(props) {
  return (
    <pre
      class={cn(
        "overflow-auto rounded bg-muted p-2 font-mono text-xs whitespace-pre-wrap",
        props.class,
      )}
    >
      {props.children}
    </pre>
  );
}

export function InfoRow(props) {
  return (
    <div class="flex justify-between gap-2 py-1 text-sm">
      <span class="shrink-0 text-muted-foreground">{props.label}</span>
      <CopyableValue value={props.value} class="min-w-0 text-right text-foreground" />
    </div>
  );
}

function Dot(props) {
  return <span class={cn("size-1.5 rounded-full", props.class)} />;
}

export function StatusBadge(props) {
  return (
    <Badge variant={props.ok ? "success" : "error"} class="gap-1.5">
      <Dot class={props.ok ? "bg-success-foreground" : "bg-error-foreground"} />
      {props.label}
    </Badge>
  );
}

export function OptionalStatusBadge(props) {
  return (
    <Show
      when={props.status != null}
      fallback={
        <Badge variant="secondary" class="gap-1.5">
          <Dot class="bg-muted-foreground" />
          {props.label}: {props.unavailableLabel ?? "Not available"}
        </Badge>
      }
    >
      <StatusBadge ok={props.status} label={props.label} />
    </Show>
  );
}
