import { Show } from "solid-js";
import { Card, CardContent, CardHeader, CardTitle } from "../../kit/card";
import { Collapsible, CollapsibleContent, CollapsibleTrigger } from "../../kit/collapsible";
import { LogBox, StatusBadge, TitledCard } from "../blocks";

function AgentCard(props) {
  const agent = () => props.agent;
  return (
    <Card class="mb-2" data-testid="agent-card">
      <CardHeader class="p-3 pb-0">
        <div class="flex items-center justify-between">
          <CardTitle class="text-sm">{agent().name}</CardTitle>
          <StatusBadge ok={agent().running} label={agent().running ? "Running" : "Stopped"} />
        </div>
      </CardHeader>
      <CardContent class="p-3 pt-2 text-xs text-muted-foreground">
        <div class="flex flex-col gap-1">
          <div>Installed: {agent().installed ? "Yes" : "No"}</div>
          <div>Service: {agent().service_state ?? "Unknown"}</div>
          <div>Version: {agent().version ?? "Unknown"}</div>
        </div>
        <Show when={agent().details}>
          <Collapsible>
            <CollapsibleTrigger class="cursor-pointer text-xs text-muted-foreground transition-colors hover:text-foreground">
              Service Details
            </CollapsibleTrigger>
            <CollapsibleContent>
              <LogBox class="mt-1 max-h-40">{agent().details}</LogBox>
            </CollapsibleContent>
          </Collapsible>
        </Show>
      </CardContent>
    </Card>
  );
}

export function SecurityTab(props) {
  return (
    <TitledCard title="Security Agents">
      <CardContent>
        <div class="flex flex-col gap-2">
          <AgentCard agent={props.report.security.ninjaone} />
          <AgentCard agent={props.report.security.duo_desktop} />
        </div>
      </CardContent>
    </TitledCard>
  );
}
