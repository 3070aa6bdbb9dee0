import { For, Show } from "solid-js";
import { Badge } from "../../kit/badge";
import { Card, CardContent, CardHeader, CardTitle } from "../../kit/card";
import { cn } from "../../kit/cn";
import { FOCUS_RING, pressable } from "../../kit/pressable";
import { Separator } from "../../kit/separator";
import { ServicesTable } from "../../services/ServicesTable";
import { plainNumber } from "../../text/numberText";
import { LogBox } from "../blocks";
import { Identifier } from "../Identifier";

function FailedServiceCard(props) {
  return (
    <Card class="border-error/30 bg-error/5" data-testid="failed-unit">
      <CardContent class="p-3">
        <div
          {...pressable(props.onToggle)}
          aria-expanded={props.expanded}
          class={cn("flex cursor-pointer flex-wrap items-center gap-2 rounded-sm", FOCUS_RING)}
        >
          <span class="shrink-0 text-xs text-muted-foreground">
            {props.expanded ? "[-]" : "[+]"}
          </span>
          <Badge variant="secondary" class="text-[10px]">
            <Identifier text={props.unit.scope} kind="name" wraps />
          </Badge>
          <span class="min-w-0 font-mono text-sm font-medium">
            <Identifier text={props.unit.name} kind="name" wraps />
          </span>
          {/* Takes the rest of the line, so only a name too long for the line wraps the row. */}
          <span
            class="min-w-0 flex-1 basis-24 truncate text-xs text-muted-foreground"
            title={props.unit.description}
          >
            {props.unit.description}
          </span>
        </div>
        <Show when={props.expanded}>
          <p class="mt-2 text-xs text-muted-foreground" data-testid="failed-unit-description">
            {props.unit.description}
          </p>
          <LogBox class="mt-2 max-h-60 break-all">{props.unit.logs}</LogBox>
        </Show>
      </CardContent>
    </Card>
  );
}

function Count(props) {
  return (
    <span class="text-muted-foreground">
      {props.label}
      <span class={`font-medium ${props.colour}`}>{plainNumber(props.value)}</span>
    </span>
  );
}

export function ServicesTab(props) {
  const services = () => props.report.services;
  return (
    <Card>
      <CardHeader class="pb-3">
        <div class="flex items-center gap-4">
          <CardTitle>Services</CardTitle>
          <div class="flex gap-3 text-sm">
            <Count label="Total: " value={services().total_count} colour="text-foreground" />
            <Count
              label="Running: "
              value={services().running_count}
              colour="text-success-foreground"
            />
            <Count
              label="Failed: "
              value={services().failed_count}
              colour={services().failed_count > 0 ? "text-error-foreground" : "text-foreground"}
            />
          </div>
        </div>
      </CardHeader>
      <CardContent>
        <Show when={services().failed_units.length > 0}>
          <h3 class="mb-2 text-sm font-medium text-error-foreground">Failed Services</h3>
          <div class="mb-4 flex flex-col gap-2">
            <For each={services().failed_units}>
              {(unit) => (
                <FailedServiceCard
                  unit={unit}
                  expanded={props.expandedFailedUnits().has(unit.name)}
                  onToggle={() => props.toggleFailedUnit(unit.name)}
                />
              )}
            </For>
          </div>
          <Separator class="my-4" />
        </Show>
        <ServicesTable units={services().units} />
      </CardContent>
    </Card>
  );
}
