import { For, Show } from "solid-js";
import { CardContent } from "../../kit/card";
import { TableBody, TableCell, TableHead, TableHeader, TableRow } from "../../kit/table";
import { DataTable, InfoRow, RowsGrid, TitledCard } from "../blocks";
import { Identifier } from "../Identifier";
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
                  <TableHead>Name</TableHead>
                  <TableHead>Mount</TableHead>
                  <TableHead>FS</TableHead>
                  <TableHead class="text-right">Total</TableHead>
                  <TableHead class="text-right">Used</TableHead>
                  <TableHead class="text-right">Avail</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <For each={hw().disks}>
                  {(disk) => (
                    <TableRow>
                      <TableCell>
                        <Identifier text={disk.name} kind="path" />
                      </TableCell>
                      <TableCell class="font-mono">
                        <Identifier text={disk.mount_point} kind="path" />
                      </TableCell>
                      <TableCell>
                        <Identifier text={disk.fs_type} kind="name" />
                      </TableCell>
                      <TableCell class="text-right">
                        <Identifier text={`${n(disk.total_gb)} GB`} kind="name" />
                      </TableCell>
                      <TableCell class="text-right">
                        <Identifier text={`${n(disk.used_gb)} GB`} kind="name" />
                      </TableCell>
                      <TableCell class="text-right">
                        <Identifier text={`${n(disk.available_gb)} GB`} kind="name" />
                      </TableCell>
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
                  <TableHead>Class</TableHead>
                  <TableHead>Device</TableHead>
                  <TableHead>IDs</TableHead>
                  <TableHead>Driver</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <For each={hw().pci_devices}>
                  {(pci) => (
                    <TableRow>
                      <TableCell class="font-mono">
                        <Identifier text={pci.slot} kind="address" />
                      </TableCell>
                      <TableCell>{pci.class}</TableCell>
                      <TableCell>{pci.device}</TableCell>
                      <TableCell class="font-mono">
                        <Identifier text={`${pci.vendor_id}:${pci.device_id}`} kind="address" />
                      </TableCell>
                      <TableCell>
                        <Identifier text={pci.driver ?? "-"} kind="name" />
                      </TableCell>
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
                  <TableHead>Name</TableHead>
                </TableRow>
              </TableHeader>
              <TableBody>
                <For each={hw().usb_devices}>
                  {(usb) => (
                    <TableRow>
                      <TableCell>
                        <Identifier text={usb.bus} kind="address" />
                      </TableCell>
                      <TableCell>
                        <Identifier text={usb.device} kind="address" />
                      </TableCell>
                      <TableCell class="font-mono">
                        <Identifier text={`${usb.vendor_id}:${usb.product_id}`} kind="address" />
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
