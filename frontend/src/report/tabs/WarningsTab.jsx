import { For } from "solid-js";
import { Badge } from "../../kit/badge";
import { CardContent } from "../../kit/card";
import { TitledCard } from "../blocks";
import { Identifier } from "../Identifier";

export function WarningsTab(props) {
  return (
    <TitledCard title="Collection Warnings">
      <CardContent>
        {/* One grid for all rows: every message starts at the x after the widest badge. */}
        <div class="grid grid-cols-[minmax(auto,max-content)_minmax(0,1fr)] gap-x-4 text-sm">
          <For each={props.report.errors}>
            {(error) => (
              <>
                <Badge variant="warning" class="my-1 self-start justify-self-start">
                  <Identifier text={error.module} kind="name" wraps />
                </Badge>
                <span class="py-1 text-muted-foreground">{error.message}</span>
              </>
            )}
          </For>
        </div>
      </CardContent>
    </TitledCard>
  );
}
