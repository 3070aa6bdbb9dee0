import { Show } from "solid-js";
import { Badge } from "../kit/badge";
import { Card, CardContent } from "../kit/card";
import { connectionBadgeState } from "./connectionBadge";
import { CopyableValue } from "./CopyableValue";

/** The support code, the connection badge and, after a failure, the error text. */
export function SessionCard(props) {
  const badge = () => connectionBadgeState(props.loading, props.status);
  return (
    <Card class="mb-4">
      <CardContent class="p-4">
        <div class="flex flex-wrap items-center gap-6">
          <div>
            <div class="mb-1 text-xs text-muted-foreground">Support Code</div>
            <CopyableValue
              value={props.code ?? "------"}
              class="font-mono text-3xl font-bold tracking-[4px] text-foreground"
              data-testid="support-code"
            />
          </div>
          <div>
            <div class="mb-1 text-xs text-muted-foreground">Connection Status</div>
            <Badge variant={badge().variant} class="gap-1.5" data-testid="connection-badge">
              <span class="size-2 rounded-full bg-current" />
              {badge().text}
            </Badge>
          </div>
        </div>
        <Show when={props.error}>
          <Badge variant="error" class="mt-2 max-w-full" data-testid="error-badge">
            {props.error}
          </Badge>
        </Show>
      </CardContent>
    </Card>
  );
}
