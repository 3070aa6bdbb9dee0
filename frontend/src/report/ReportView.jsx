import { createSignal, Show } from "solid-js";
import { Badge } from "../kit/badge";
import { Tabs, TabsContent, TabsList, TabsTrigger } from "../kit/tabs";
import { plainNumber } from "../text/numberText";
import { HardwareTab } from "./tabs/HardwareTab";
import { NetworkTab } from "./tabs/NetworkTab";
import { PrintingTab } from "./tabs/PrintingTab";
import { SecurityTab } from "./tabs/SecurityTab";
import { ServicesTab } from "./tabs/ServicesTab";
import { SystemTab } from "./tabs/SystemTab";
import { VideoTab } from "./tabs/VideoTab";
import { VpnTab } from "./tabs/VpnTab";
import { WarningsTab } from "./tabs/WarningsTab";

const triggerBadge = "ml-1 px-1.5 py-0 text-[10px]";

/** One report as tabs, one per section plus the collection warnings. */
export function ReportView(props) {
  // Keyed by name and kept for the life of the view, so it survives tab changes.
  const [expandedFailedUnits, setExpandedFailedUnits] = createSignal(new Set());
  const toggleFailedUnit = (name) => {
    const next = new Set(expandedFailedUnits());
    if (next.has(name)) next.delete(name);
    else next.add(name);
    setExpandedFailedUnits(next);
  };

  const report = () => props.report;
  const failedCount = () => report().services.failed_count;
  const hasErrors = () => report().errors.length > 0;

  return (
    <Tabs defaultValue="system">
      <TabsList class="flex h-auto flex-wrap gap-1">
        <TabsTrigger value="system">System</TabsTrigger>
        <TabsTrigger value="hardware">Hardware</TabsTrigger>
        <TabsTrigger value="network">Network</TabsTrigger>
        <TabsTrigger value="video">Video</TabsTrigger>
        <TabsTrigger value="services">
          Services
          <Show when={failedCount() > 0}>
            <Badge variant="error" class={triggerBadge}>
              {plainNumber(failedCount())}
            </Badge>
          </Show>
        </TabsTrigger>
        <TabsTrigger value="vpn">VPN</TabsTrigger>
        <TabsTrigger value="security">Security</TabsTrigger>
        <TabsTrigger value="printing">Printing</TabsTrigger>
        <Show when={hasErrors()}>
          <TabsTrigger value="errors">
            Warnings
            <Badge variant="warning" class={triggerBadge}>
              {report().errors.length}
            </Badge>
          </TabsTrigger>
        </Show>
      </TabsList>
      <TabsContent value="system" class="mt-4">
        <SystemTab report={report()} />
      </TabsContent>
      <TabsContent value="hardware" class="mt-4">
        <HardwareTab report={report()} />
      </TabsContent>
      <TabsContent value="network" class="mt-4">
        <NetworkTab report={report()} />
      </TabsContent>
      <TabsContent value="video" class="mt-4">
        <VideoTab report={report()} />
      </TabsContent>
      <TabsContent value="services" class="mt-4">
        <ServicesTab
          report={report()}
          expandedFailedUnits={expandedFailedUnits}
          toggleFailedUnit={toggleFailedUnit}
        />
      </TabsContent>
      <TabsContent value="vpn" class="mt-4">
        <VpnTab report={report()} />
      </TabsContent>
      <TabsContent value="security" class="mt-4">
        <SecurityTab report={report()} />
      </TabsContent>
      <TabsContent value="printing" class="mt-4">
        <PrintingTab report={report()} />
      </TabsContent>
      <Show when={hasErrors()}>
        <TabsContent value="errors" class="mt-4">
          <WarningsTab report={report()} />
        </TabsContent>
      </Show>
    </Tabs>
  );
}
