import { For, Show } from "solid-js";
import { CardContent } from "../../kit/card";
import { TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../kit/table";
import { DataTable, InfoRow, ROOM, RowsGrid, TitledCard } from "../blocks";
import { numberText as n } from "../../text/numberText";

export function HardwareTab(props) {
  const hw = () => props.report.hardware;
  return (
    <div class="flex flex-col gap-4">
      <TitledCard title="CPU">
        <CardContent>
          <RowsGrid>
            <InfoRow label="Model" value={hw().cpu.model} />
            <InfoRow
              label="Cores / Threads"
              value={`${n(hw().cpu.cores)} / ${n(hw().cpu.threads)}`}
            />
            <InfoRow label="Frequency" value={`${n(hw().cpu.frequency_mhz)} MHz`} />
          </RowsGrid>
        </CardContent>
      </TitledCard>
      <TitledCard title="Memory">
        <CardContent>
          <RowsGrid>
            <InfoRow label="Total" value={`${n(hw().memory.total_mb)} MB`} />
            <InfoRow label="Used" value={`${n(hw().memory.used_mb)} MB`} />
            <InfoRow label="Available" value={`${n(hw().memory.available_mb)} MB`} />
            <InfoRow
              label="Swap"
              value={`${n(hw().memory.swap_used_mb)} / ${n(hw().memory.swap_total_mb)} MB`}
            />
          </RowsGrid>
        </CardContent>
      </TitledCard>
      <Show when={hw().disks.length > 0}>
        <TitledCard title="Disks">
          <CardContent>
            <DataTable>
              <TableHeader>
                <TableRow>
                  <TableHead class="min-w-24">Name</TableHead>
                  <TableHead class="min-w-24">Mount</TableHead>
                  <TableHead class="min-w-16">FS</TableHead>
                  <TableHead class="min-w-20 text-right">Total</TableHead>
                  <TableHead class="min-w-20 text-right">Used</TableHead>
                  <TableHead class="min-w-20 text-right">Avail</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <For each={hw().disks}>
                  {(disk) => (
                    <TableRow>
                      <TableCell>{disk.name}</TableCell>
                      <TableCell class="font-mono">{disk.mount_point}</TableCell>
                      <TableCell>{disk.fs_type}</TableCell>
                      <TableCell class="text-right">{n(disk.total_gb)} GB</TableCell>
                      <TableCell class="text-right">{n(disk.used_gb)} GB</TableCell>
                      <TableCell class="text-right">{n(disk.available_gb)} GB</TableCell>
                    </TableRow>
                  )}
                </For>
              </TableBody>
            </DataTable>
          </CardContent>
        </TitledCard>
      </Show>
      <Show when={hw().pci_devices.length > 0}>
        <TitledCard small title={`PCI Devices (${hw().pci_devices.length})`}>
          <CardContent>
            <DataTable>
              <TableHeader>
                <TableRow>
                  <TableHead>Slot</TableHead>
                  <TableHead class="min-w-24">Class</TableHead>
                  <TableHead class="min-w-24">Device</TableHead>
                  <TableHead>IDs</TableHead>
                  <TableHead class="min-w-24">Driver</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <For each={hw().pci_devices}>
                  {(pci) => (
                    <TableRow>
                      <TableCell class="font-mono">
                        <div class={ROOM.pciSlot}>{pci.slot}</div>
                      </TableCell>
                      <TableCell>{pci.class}</TableCell>
                      <TableCell>{pci.device}</TableCell>
                      {/* One text: WebKit lets no long value wrap across separate texts. */}
                      <TableCell class="font-mono">
                        <div class={ROOM.hexIds}>{`${pci.vendor_id}:${pci.device_id}`}</div>
                      </TableCell>
                      <TableCell>{pci.driver ?? "-"}</TableCell>
                    </TableRow>
                  )}
                </For>
              </TableBody>
            </DataTable>
          </CardContent>
        </TitledCard>
      </Show>
      <Show when={hw().usb_devices.length > 0}>
        <TitledCard small title={`USB Devices (${hw().usb_devices.length})`}>
          <CardContent>
            <DataTable>
              <TableHeader>
                <TableRow>
                  <TableHead>Bus</TableHead>
                  <TableHead>Dev</TableHead>
                  <TableHead>IDs</TableHead>
                  <TableHead class="min-w-24">Name</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <For each={hw().usb_devices}>
                  {(usb) => (
                    <TableRow>
                      <TableCell>
                        <div class={ROOM.usbNumber}>{usb.bus}</div>
                      </TableCell>
                      <TableCell>
                        <div class={ROOM.usbNumber}>{usb.device}</div>
                      </TableCell>
                      <TableCell class="font-mono">
                        <div class={ROOM.hexIds}>{`${usb.vendor_id}:${usb.product_id}`}</div>
                      </TableCell>
                      <TableCell>{usb.name}</TableCell>
                    </TableRow>
                  )}
                </For>
              </TableBody>
            </DataTable>
          </CardContent>
        </TitledCard>
      </Show>
    </div>
  );
}
