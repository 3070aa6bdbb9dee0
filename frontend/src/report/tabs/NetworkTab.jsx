import { For, Show } from "solid-js";
import { CopyableValue } from "../../app/CopyableValue";
import { plainNumber } from "../../text/numberText";
import { Badge } from "../../kit/badge";
import { CardContent } from "../../kit/card";
import { TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../kit/table";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../../kit/tabs";
import {
  BadgeRow,
  DataTable,
  InfoRow,
  OptionalStatusBadge,
  RowsGrid,
  StatusBadge,
  SubHeading,
  TitledCard,
} from "../blocks";
import { Identifier } from "../Identifier";

const chip = "rounded-md bg-secondary px-2.5 py-0.5 text-xs text-secondary-foreground";

function interfaceType(iface) {
  if (iface.is_loopback) return "Loopback";
  return iface.is_wifi ? "WiFi" : "Ethernet";
}

function Connectivity(props) {
  const net = () => props.network;
  return (
    <TitledCard title="Connectivity">
      <CardContent>
        <BadgeRow>
          <StatusBadge ok={net().connectivity.can_resolve_dns} label="DNS Resolution" />
          <StatusBadge ok={net().connectivity.can_reach_http} label="HTTP" />
        </BadgeRow>
        <Tabs defaultValue="ipv4">
          <TabsList>
            <TabsTrigger value="ipv4">IPv4</TabsTrigger>
            <TabsTrigger value="ipv6">IPv6</TabsTrigger>
          </TabsList>
          <TabsContent value="ipv4" class="mt-3 flex flex-col gap-2">
            <div>
              <OptionalStatusBadge
                label="Gateway Ping"
                status={net().connectivity.can_ping_gateway_v4}
              />
            </div>
            <InfoRow
              label="Default Gateway"
              value={net().default_gateway ?? "None"}
              kind="address"
            />
          </TabsContent>
          <TabsContent value="ipv6" class="mt-3 flex flex-col gap-2">
            <div>
              <OptionalStatusBadge
                label="Gateway Ping"
                status={net().connectivity.can_ping_gateway_v6}
                unavailableLabel="No IPv6 gateway"
              />
            </div>
            <div class="flex justify-between gap-2 py-1 text-sm">
              <span class="shrink-0 text-muted-foreground">Default Gateway</span>
              <span class="flex min-w-0 items-center gap-1">
                <CopyableValue
                  value={net().default_gateway_v6 ?? "None"}
                  kind="ipv6"
                  wraps
                  class="min-w-0 text-right text-foreground"
                />
                <Show when={net().default_gateway_v6}>
                  <Badge variant="warning" class="shrink-0 px-1 py-0 text-[10px]">
                    Campus unsupported
                  </Badge>
                </Show>
              </span>
            </div>
          </TabsContent>
        </Tabs>
      </CardContent>
    </TitledCard>
  );
}

function Dns(props) {
  return (
    <TitledCard title="DNS">
      <CardContent>
        <SubHeading>Resolvers</SubHeading>
        <BadgeRow>
          <For
            each={props.network.dns_resolvers}
            fallback={<span class="text-xs text-muted-foreground">None found</span>}
          >
            {(resolver) => (
              <CopyableValue value={resolver} kind="ipv6" wraps class={`${chip} font-mono`} />
            )}
          </For>
        </BadgeRow>
        <Show when={props.network.dns_search_domains.length > 0}>
          <SubHeading>Search Domains</SubHeading>
          <div class="flex flex-wrap gap-2">
            <For each={props.network.dns_search_domains}>
              {(domain) => <CopyableValue value={domain} kind="name" wraps class={chip} />}
            </For>
          </div>
        </Show>
      </CardContent>
    </TitledCard>
  );
}

function Wifi(props) {
  const wifi = () => props.wifi;
  return (
    <TitledCard title="WiFi">
      <CardContent>
        <RowsGrid>
          <InfoRow label="Interface" value={wifi().interface} kind="name" />
          <InfoRow label="SSID" value={wifi().ssid ?? "Not connected"} />
          <InfoRow label="BSSID" value={wifi().bssid} kind="address" />
          <InfoRow label="Frequency" value={wifi().frequency} />
          <InfoRow
            label="Signal"
            value={wifi().signal_dbm != null ? `${plainNumber(wifi().signal_dbm)} dBm` : null}
          />
          <InfoRow label="Bitrate" value={wifi().bitrate} />
          <InfoRow label="Security" value={wifi().security} />
        </RowsGrid>
      </CardContent>
    </TitledCard>
  );
}

function AddressLines(props) {
  return (
    <For each={props.addresses} fallback="-">
      {(address) => (
        <div class="flex items-center gap-1">
          <CopyableValue value={address} kind={props.v6 ? "ipv6" : "address"} />
          <Show when={props.v6}>
            <Badge variant="warning" class="shrink-0 px-1 py-0 text-[9px] whitespace-nowrap">
              v6
            </Badge>
          </Show>
        </div>
      )}
    </For>
  );
}

function Interfaces(props) {
  return (
    <TitledCard title="Interfaces">
      <CardContent>
        <DataTable>
          <TableHeader>
            <TableRow>
              <TableHead>Name</TableHead>
              <TableHead>State</TableHead>
              <TableHead>MAC</TableHead>
              <TableHead>IPv4</TableHead>
              <TableHead>IPv6</TableHead>
              <TableHead>Type</TableHead>
            </TableRow>
          </TableHeader>
          <TableBody>
            <For each={props.interfaces}>
              {(iface) => (
                <TableRow>
                  <TableCell class="font-medium">
                    <Identifier text={iface.name} kind="name" />
                  </TableCell>
                  <TableCell>
                    <Badge
                      variant={iface.state === "UP" ? "success" : "secondary"}
                      class="text-[10px]"
                    >
                      <Identifier text={iface.state} kind="name" />
                    </Badge>
                  </TableCell>
                  <TableCell class="font-mono">
                    <CopyableValue value={iface.mac} kind="address" />
                  </TableCell>
                  <TableCell class="font-mono">
                    <AddressLines addresses={iface.ipv4_addresses} />
                  </TableCell>
                  <TableCell class="font-mono">
                    <AddressLines addresses={iface.ipv6_addresses} v6 />
                  </TableCell>
                  <TableCell class="whitespace-nowrap">{interfaceType(iface)}</TableCell>
                </TableRow>
              )}
            </For>
          </TableBody>
        </DataTable>
      </CardContent>
    </TitledCard>
  );
}

export function NetworkTab(props) {
  const net = () => props.report.network;
  return (
    <div class="flex flex-col gap-4">
      <Connectivity network={net()} />
      <Dns network={net()} />
      <Show when={net().wifi}>
        <Wifi wifi={net().wifi} />
      </Show>
      <Interfaces interfaces={net().interfaces} />
    </div>
  );
}
