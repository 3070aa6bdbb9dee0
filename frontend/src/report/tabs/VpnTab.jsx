import { For, Show } from "solid-js";
import { Badge } from "../../kit/badge";
import { CardContent } from "../../kit/card";
import { Separator } from "../../kit/separator";
import { BadgeRow, InfoRow, StatusBadge, SubHeading, TitledCard } from "../blocks";
import { Identifier } from "../Identifier";

/** One line per entry; with `kind`, each an `Identifier` of that kind. */
function Lines(props) {
  return (
    <div class="flex flex-col gap-0.5">
      <For each={props.lines}>
        {(line) => (
          <div class="font-mono text-xs text-muted-foreground">
            <Show when={props.kind} fallback={line}>
              <Identifier text={line} kind={props.kind} wraps />
            </Show>
          </div>
        )}
      </For>
    </div>
  );
}

function Block(props) {
  return (
    <Show when={props.when}>
      <Separator class="my-3" />
      <SubHeading>{props.title}</SubHeading>
      {props.children}
    </Show>
  );
}

export function VpnTab(props) {
  const vpn = () => props.report.vpn;
  return (
    <TitledCard title="VPN (AnyConnect)">
      <CardContent>
        <BadgeRow>
          <StatusBadge
            ok={vpn().anyconnect_installed}
            label={vpn().anyconnect_installed ? "Installed" : "Not Installed"}
          />
          <StatusBadge
            ok={vpn().anyconnect_running}
            label={vpn().anyconnect_running ? "Running" : "Not Running"}
          />
        </BadgeRow>
        <InfoRow label="Version" value={vpn().anyconnect_version} kind="name" />
        <Block when={vpn().anyconnect_paths_found.length > 0} title="Paths Found">
          <Lines lines={vpn().anyconnect_paths_found} kind="path" />
        </Block>
        <Block when={vpn().tun_interfaces.length > 0} title="TUN Interfaces">
          <div class="flex flex-wrap gap-2">
            <For each={vpn().tun_interfaces}>
              {(tun) => (
                <Badge variant="secondary" class="font-mono">
                  {tun}
                </Badge>
              )}
            </For>
          </div>
        </Block>
        <Block when={vpn().vpn_routes.length > 0} title="VPN Routes">
          <Lines lines={vpn().vpn_routes} />
        </Block>
      </CardContent>
    </TitledCard>
  );
}
