import { onCleanup, onMount, Show } from "solid-js";
import { invoke, listen } from "../HostBridge";
import { ReportView } from "../report/ReportView";
import { NotificationToaster } from "./NotificationToaster";
import { ProgressLine } from "./ProgressLine";
import { applySnapshot, createRunState, EVENT_HANDLERS } from "./runState";
import { SessionCard } from "./SessionCard";

/** The page: follows the run through the host's events and one catch-up snapshot. */
export function DiagnosticApp() {
  const state = createRunState();
  const unlisteners = [];

  const start = async () => {
    for (const [event, apply] of EVENT_HANDLERS) {
      unlisteners.push(await listen(event, ({ payload }) => apply(state, payload)));
    }
    try {
      applySnapshot(state, await invoke("get_current_state"));
    } catch (error) {
      console.error("Failed to fetch cached state:", error);
    }
  };

  onMount(() => {
    start();
  });
  onCleanup(() => {
    for (const unlisten of unlisteners) unlisten();
  });

  return (
    <>
      <main class="mx-auto max-w-[1200px] p-4">
        <SessionCard
          code={state.sessionCode()}
          status={state.connectionStatus()}
          loading={state.isLoading()}
          error={state.errorMessage()}
        />
        <Show when={state.isLoading()}>
          <ProgressLine message={state.progressMessage()} />
        </Show>
        <Show when={state.report()}>
          <ReportView report={state.report()} />
        </Show>
      </main>
      <NotificationToaster theme="dark" position="bottom-right" duration={1500} />
    </>
  );
}
