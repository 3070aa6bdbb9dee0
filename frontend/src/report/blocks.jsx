// Small building blocks shared by the report's tabs.
import { onCleanup, onMount, Show } from "solid-js";
import { CopyableValue } from "../app/CopyableValue";
import { Badge } from "../kit/badge";
import { Card, CardHeader, CardTitle } from "../kit/card";
import { cn } from "../kit/cn";
import { Table } from "../kit/table";
import { keepIdentifiersFitted } from "./fitIdentifiers";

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
 * A table whose columns size to their content: identifiers (`Identifier`) stay whole and free
 * texts give the room, until the table would overflow its box (fitIdentifiers.js).
 */
export function DataTable(props) {
  let ruler;
  onMount(() => onCleanup(keepIdentifiersFitted(ruler.nextElementSibling, ruler)));
  return (
    <div>
      <div ref={ruler} class="h-0" />
      <Table
        class={cn(
          "[&_td]:px-2 [&_td]:py-1 [&_tbody_tr]:text-xs",
          "[&_th]:text-xs [&_th]:whitespace-nowrap",
        )}
      >
        {props.children}
      </Table>
    </div>
  );
}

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

/** A label and its value; with `kind`, the value is an identifier, broken after its separators. */
export function InfoRow(props) {
  return (
    <div class="flex justify-between gap-2 py-1 text-sm">
      <span class="shrink-0 text-muted-foreground">{props.label}</span>
      <CopyableValue
        value={props.value}
        kind={props.kind}
        wraps
        class="min-w-0 text-right text-foreground"
      />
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
