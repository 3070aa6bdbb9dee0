import { render, screen, waitFor } from "@solidjs/testing-library";
import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { DiagnosticApp } from "../../src/app/DiagnosticApp";
import { applySnapshot, createRunState } from "../../src/app/runState";
import { sampleReport } from "../fixtures/report";
import { deferred, installFakeBridge, startingSnapshot } from "./fakeBridge";

const EVENTS = [
  "diagnostic-status",
  "diagnostic-report",
  "diagnostic-session",
  "diagnostic-connection-status",
  "diagnostic-error",
];

const badge = () => screen.getByTestId("connection-badge").textContent;
const code = () => screen.getByTestId("support-code").textContent;

async function startApp(options) {
  const bridge = installFakeBridge({ answer: startingSnapshot, ...options });
  const result = render(() => <DiagnosticApp />);
  await waitFor(() => expect(bridge.calls).toContain("invoke get_current_state"));
  return { bridge, ...result };
}

describe("start sequence", () => {
  it("subscribes to the five events one after another, then asks for the state", async () => {
    const holds = new Map(EVENTS.map((event) => [event, deferred()]));
    const bridge = installFakeBridge({
      answer: startingSnapshot,
      listenResult: (event) => holds.get(event).promise,
    });
    render(() => <DiagnosticApp />);
    for (const [index, event] of EVENTS.entries()) {
      await waitFor(() => expect(bridge.calls).toHaveLength(index + 1));
      // The next step waits for this subscription to be in place.
      await new Promise((r) => setTimeout(r, 0));
      expect(bridge.calls).toEqual(EVENTS.slice(0, index + 1).map((e) => `listen ${e}`));
      holds.get(event).resolve();
    }
    await waitFor(() => expect(bridge.calls.at(-1)).toBe("invoke get_current_state"));
    expect(bridge.calls).toHaveLength(6);
  });

  it("stops where a subscription fails", async () => {
    const failures = [];
    const onRejection = (reason) => failures.push(reason);
    process.on("unhandledRejection", onRejection);
    const bridge = installFakeBridge({
      answer: startingSnapshot,
      listenResult: (event) =>
        event === "diagnostic-session" ? Promise.reject("denied") : undefined,
    });
    render(() => <DiagnosticApp />);
    await waitFor(() => expect(failures).toEqual(["denied"]));
    process.off("unhandledRejection", onRejection);
    expect(bridge.calls).toEqual(EVENTS.slice(0, 3).map((e) => `listen ${e}`));
    expect(code()).toBe("------");
  });

  it("ends every subscription when unmounted", async () => {
    const { bridge, unmount } = await startApp();
    unmount();
    await waitFor(() =>
      expect(bridge.calls.filter((c) => c.startsWith("unlisten"))).toEqual(
        EVENTS.map((e) => `unlisten ${e}`),
      ),
    );
  });
});

describe("what the user sees during a run", () => {
  it("starts with the placeholder code, the progress line and Connecting...", async () => {
    await startApp();
    expect(screen.getByText("Starting...")).toBeTruthy();
    expect(badge()).toBe("Connecting...");
    expect(screen.getByTestId("connection-badge").dataset.variant).toBe("warning");
    expect(code()).toBe("------");
  });

  it("follows the events of a connected run", async () => {
    const { bridge } = await startApp();
    bridge.emit("diagnostic-status", { phase: "collecting", message: "Collecting diagnostics..." });
    expect(screen.getByText("Collecting diagnostics...")).toBeTruthy();

    bridge.emit("diagnostic-report", sampleReport());
    expect(screen.queryByText("Collecting diagnostics...")).toBeNull();
    expect(screen.getByText("System Information")).toBeTruthy();
    expect(badge()).toBe("Disconnected");

    bridge.emit("diagnostic-session", { code: "K7Q2XM", connected: true });
    expect(code()).toBe("K7Q2XM");
    expect(badge()).toBe("Waiting for agent...");

    bridge.emit("diagnostic-connection-status", {
      connected: true,
      code: "OTHER1",
      agent_connected: true,
    });
    expect(badge()).toBe("Agent Connected");
    expect(code()).toBe("K7Q2XM");

    bridge.emit("diagnostic-connection-status", {
      connected: false,
      code: "K7Q2XM",
      agent_connected: true,
    });
    expect(badge()).toBe("Disconnected");
  });

  it("shows a collection failure on the error badge and stops loading", async () => {
    const { bridge } = await startApp();
    bridge.emit("diagnostic-error", { message: "Collection task failed: boom" });
    expect(screen.getByTestId("error-badge").textContent).toBe("Collection task failed: boom");
    expect(screen.queryByText("Starting...")).toBeNull();
    expect(badge()).toBe("Disconnected");
  });

  it("treats an empty error message as no error", async () => {
    const { bridge } = await startApp();
    bridge.emit("diagnostic-error", { message: "" });
    expect(screen.queryByTestId("error-badge")).toBeNull();
    expect(badge()).toBe("Connecting...");
    expect(screen.getByText("Starting...")).toBeTruthy();
  });

  it("replaces a report in place, keeping the open tab", async () => {
    const { bridge } = await startApp();
    bridge.emit("diagnostic-report", sampleReport());
    screen.getByRole("tab", { name: "VPN" }).click();
    await waitFor(() => expect(screen.getByText("VPN (AnyConnect)")).toBeTruthy());
    const second = sampleReport();
    second.vpn.anyconnect_version = "5.1.0";
    bridge.emit("diagnostic-report", second);
    expect(screen.getByText("5.1.0")).toBeTruthy();
    expect(screen.getByRole("tab", { name: "VPN" }).getAttribute("aria-selected")).toBe("true");
  });
});

describe("snapshot merge", () => {
  const session = { code: "ABC123", connected: true };
  const connected = { connected: true, code: "ABC123", agent_connected: true };
  const status = { phase: "ready", message: "Ready" };

  function merged(before, snapshot) {
    return createRoot((dispose) => {
      const state = createRunState();
      before?.(state);
      let failure = null;
      try {
        applySnapshot(state, snapshot);
      } catch (error) {
        failure = error;
      }
      const view = {
        report: state.report(),
        sessionCode: state.sessionCode(),
        connectionStatus: state.connectionStatus(),
        progressMessage: state.progressMessage(),
        errorMessage: state.errorMessage(),
        failed: failure !== null,
      };
      dispose();
      return view;
    });
  }

  it.each([
    [
      "a session without connection status builds one from the session",
      { ...startingSnapshot, status, session },
      {
        sessionCode: "ABC123",
        connectionStatus: { connected: true, code: "ABC123", agent_connected: false },
      },
    ],
    [
      "a session with connection status takes the status",
      { ...startingSnapshot, status, session, connection_status: connected },
      { sessionCode: "ABC123", connectionStatus: connected },
    ],
    [
      "a connection status without a session keeps the code",
      { ...startingSnapshot, status, connection_status: connected },
      { sessionCode: "OLD999", connectionStatus: connected },
    ],
    [
      "an empty error leaves the error unchanged",
      { ...startingSnapshot, status, error: "" },
      { errorMessage: "earlier" },
    ],
    [
      "a non-empty error replaces it",
      {
        ...startingSnapshot,
        status,
        error: "Connection failed: x. Diagnostics collected locally.",
      },
      { errorMessage: "Connection failed: x. Diagnostics collected locally." },
    ],
    [
      "the status message always replaces the progress message",
      { ...startingSnapshot, status: { phase: "starting", message: "Starting..." } },
      { progressMessage: "Starting..." },
    ],
    [
      "missing fields clear nothing",
      startingSnapshot,
      { report: { old: true }, sessionCode: "OLD999", errorMessage: "earlier" },
    ],
    [
      "a result without status keeps what was merged before",
      { report: { fresh: true }, session, connection_status: null, error: "bad", status: null },
      {
        report: { fresh: true },
        sessionCode: "ABC123",
        errorMessage: "bad",
        progressMessage: "Sending diagnostics...",
        failed: true,
      },
    ],
  ])("%s", (_, snapshot, expected) => {
    const view = merged((state) => {
      state.setReport({ old: true });
      state.setSessionCode("OLD999");
      state.setErrorMessage("earlier");
      state.setProgressMessage("Sending diagnostics...");
    }, snapshot);
    expect(view).toMatchObject(expected);
  });

  it("lets the older snapshot override an event that arrived while it was outstanding", async () => {
    const answer = deferred();
    const bridge = installFakeBridge({ answer: () => answer.promise });
    render(() => <DiagnosticApp />);
    await waitFor(() => expect(bridge.calls).toContain("invoke get_current_state"));
    bridge.emit("diagnostic-status", { phase: "sending", message: "Sending diagnostics..." });
    bridge.emit("diagnostic-connection-status", {
      connected: true,
      code: "NEW111",
      agent_connected: true,
    });
    answer.resolve({
      ...startingSnapshot,
      report: sampleReport(),
      status: { phase: "connecting", message: "Connecting to support server..." },
      session: { code: "NEW111", connected: true },
    });
    await waitFor(() => expect(screen.getByText("System Information")).toBeTruthy());
    expect(badge()).toBe("Waiting for agent...");
    bridge.emit("diagnostic-connection-status", {
      connected: true,
      code: "NEW111",
      agent_connected: true,
    });
    expect(badge()).toBe("Agent Connected");
  });

  it("logs a failing state request once and goes on with events", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const bridge = installFakeBridge({ answer: () => Promise.reject("no state") });
    render(() => <DiagnosticApp />);
    await waitFor(() => expect(log).toHaveBeenCalledTimes(1));
    expect(log).toHaveBeenCalledWith("Failed to fetch cached state:", "no state");
    bridge.emit("diagnostic-status", { phase: "collecting", message: "Collecting diagnostics..." });
    expect(screen.getByText("Collecting diagnostics...")).toBeTruthy();
    expect(log).toHaveBeenCalledTimes(1);
    log.mockRestore();
  });
});
