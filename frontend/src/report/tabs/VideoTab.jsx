import { For, Show } from "solid-js";
import { Card, CardContent } from "../../kit/card";
import { InfoRow, RowsGrid, TitledCard } from "../blocks";

export function VideoTab(props) {
  const gpus = () => props.report.video.gpus;
  return (
    <TitledCard title="Video / GPU">
      <CardContent>
        <Show
          when={gpus().length > 0}
          fallback={<p class="text-sm text-muted-foreground">No GPUs detected</p>}
        >
          <div class="flex flex-col gap-3">
            <For each={gpus()}>
              {(gpu) => (
                <Card>
                  <CardContent class="p-3">
                    <RowsGrid>
                      <InfoRow label="Name" value={gpu.name} />
                      <InfoRow label="PCI Slot" value={gpu.pci_slot} kind="address" />
                      <InfoRow
                        label="IDs"
                        value={`${gpu.vendor_id}:${gpu.device_id}`}
                        kind="address"
                      />
                      <InfoRow label="Driver" value={gpu.driver ?? "None"} kind="name" />
                      <InfoRow
                        label="Driver Info"
                        value={gpu.driver_info.length > 0 ? gpu.driver_info.join(", ") : "-"}
                      />
                    </RowsGrid>
                  </CardContent>
                </Card>
              )}
            </For>
          </div>
        </Show>
      </CardContent>
    </TitledCard>
  );
}
