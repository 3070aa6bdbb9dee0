/** The states of the badge under "Connection Status", each with its text and variant. */
export const ConnectionBadgeState = Object.freeze({
  Connecting: { text: "Connecting...", variant: "warning" },
  AgentConnected: { text: "Agent Connected", variant: "success" },
  WaitingForAgent: { text: "Waiting for agent...", variant: "default" },
  Disconnected: { text: "Disconnected", variant: "error" },
});

/** The badge's state; the first one that holds wins. */
export function connectionBadgeState(loading, status) {
  if (loading) return ConnectionBadgeState.Connecting;
  if (status && status.connected && status.agent_connected)
    return ConnectionBadgeState.AgentConnected;
  if (status && status.connected) return ConnectionBadgeState.WaitingForAgent;
  return ConnectionBadgeState.Disconnected;
}
