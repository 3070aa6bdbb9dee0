/** The badge under "Connection Status"; the first row that holds wins. */
export function connectionBadge(loading, status) {
  if (loading) return { text: "Connecting...", variant: "warning" };
  if (status && status.connected && status.agent_connected)
    return { text: "Agent Connected", variant: "success" };
  if (status && status.connected) return { text: "Waiting for agent...", variant: "default" };
  return { text: "Disconnected", variant: "error" };
}
