import { For } from "solid-js";
import { Badge } from "../../kit/badge";
import { CardContent } from "../../kit/card";
import { TitledCard } from "../blocks";

export function WarningsTab(props) {
  return (
    <TitledCard title="Collection Warnings">
      <CardContent>
        <For each={props.report.errors}>
          {(error) => (
            <div class="flex gap-4 py-1 text-sm">
              <Badge variant="warning" class="max-w-1/2 self-start">
                {error.module}
              </Badge>
              <span class="min-w-0 text-muted-foreground">{error.message}</span>
            </div>
          )}
        </For>
      </CardContent>
    </TitledCard>
  );
}
