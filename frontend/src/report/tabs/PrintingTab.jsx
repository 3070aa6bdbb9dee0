import { For, Show } from "solid-js";
import { Badge } from "../../kit/badge";
import { CardContent } from "../../kit/card";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../kit/collapsible";
import { Separator } from "../../kit/separator";
import { TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../kit/table";
import {
  BadgeRow,
  DataTable,
  InfoRow,
  LogBox,
  RowsGrid,
  StatusBadge,
  SubHeading,
  TitledCard,
} from "../blocks";
import { Identifier } from "../Identifier";

function Printers(props) {
  return (
    <DataTable>
      <TableHeader>
        <TableRow>
          <TableHead>Name</TableHead>
          <TableHead>State</TableHead>
          <TableHead>Accepting</TableHead>
          <TableHead>URI</TableHead>
          <TableHead>Driver</TableHead>
        </TableRow>
      </TableHeader>
      <TableBody>
        <For each={props.printers}>
          {(printer) => (
            <TableRow>
              <TableCell class="font-medium">
                <Identifier text={printer.name} kind="name" />
              </TableCell>
              <TableCell>
                <Identifier text={printer.state} kind="name" />
              </TableCell>
              <TableCell>
                <Badge
                  variant={printer.accepting ? "success" : "error"}
                  class="text-[10px] whitespace-nowrap"
                >
                  {printer.accepting ? "Yes" : "No"}
                </Badge>
              </TableCell>
              <TableCell class="font-mono text-[10px]">
                <Identifier text={printer.uri ?? "-"} kind="uri" />
              </TableCell>
              <TableCell>{printer.driver ?? "-"}</TableCell>
            </TableRow>
          )}
        </For>
      </TableBody>
    </DataTable>
  );
}

export function PrintingTab(props) {
  const printing = () => props.report.printing;
  return (
    <TitledCard title="Printing">
      <CardContent>
        <BadgeRow>
          <StatusBadge
            ok={printing().spooler_running}
            label={printing().spooler_running ? "Spooler Running" : "Spooler Not Running"}
          />
        </BadgeRow>
        <RowsGrid class="mb-3">
          <InfoRow label="Spooler Version" value={printing().spooler_version} />
          <InfoRow label="Default Printer" value={printing().default_printer} kind="name" />
        </RowsGrid>
        <Show when={printing().printers.length > 0}>
          <Separator class="my-3" />
          <SubHeading>Printers</SubHeading>
          <Printers printers={printing().printers} />
        </Show>
        <Show when={printing().recent_errors.length > 0}>
          <Separator class="my-3" />
          <Collapsible>
            <CollapsibleTrigger class="cursor-pointer text-sm text-muted-foreground transition-colors hover:text-foreground">
              Recent Errors ({printing().recent_errors.length})
            </CollapsibleTrigger>
            <CollapsibleContent>
              <LogBox class="mt-1 max-h-40">{printing().recent_errors.join("\n")}</LogBox>
            </CollapsibleContent>
          </Collapsible>
        </Show>
      </CardContent>
    </TitledCard>
  );
}
