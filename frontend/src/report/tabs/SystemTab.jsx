import { CardContent } from "../../kit/card";
import { Separator } from "../../kit/separator";
import { InfoRow, RowsGrid, TitledCard } from "../blocks";
import { formatUptime } from "../formatUptime";

export function SystemTab(props) {
  const system = () => props.report.system;
  return (
    <TitledCard title="System Information">
      <CardContent>
        <RowsGrid>
          <InfoRow label="Hostname" value={system().hostname} kind="name" />
          <InfoRow label="Operating System" value={system().os_name} />
          <InfoRow label="Version" value={system().os_version} kind="name" />
          <InfoRow label="OS ID" value={system().os_id} kind="name" />
          <InfoRow label="Kernel" value={system().kernel} kind="name" />
          <InfoRow label="Architecture" value={system().architecture} kind="name" />
          <InfoRow label="Uptime" value={formatUptime(system().uptime_secs)} />
        </RowsGrid>
        <Separator class="my-3" />
        <p class="text-xs text-muted-foreground">
          Collected at: {props.report.collection_timestamp}
          {props.report.privileged ? " (elevated)" : " (standard user)"}
        </p>
      </CardContent>
    </TitledCard>
  );
}
