import { fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { toast } from "solid-sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { ConnectionBadgeState, connectionBadgeState } from "../../src/app/connectionBadge";
import { CopyableValue } from "../../src/app/CopyableValue";
import { NotificationToaster } from "../../src/app/NotificationToaster";

function withClipboard(writeText) {
  Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
  return writeText;
}

function renderValue(value) {
  render(() => (
    <>
      <CopyableValue value={value} data-testid="value" />
      <NotificationToaster theme="dark" position="bottom-right" duration={1500} />
    </>
  ));
  return screen.getByTestId("value");
}

describe("CopyableValue", () => {
  beforeEach(() => toast.dismiss());

  it.each([
    [null, "-"],
    [undefined, "-"],
    ["", ""],
    [500, "500"],
    [12.5, "12.5"],
    ["en0", "en0"],
  ])("shows %j as %j", (value, text) => {
    expect(renderValue(value).textContent).toBe(text);
  });

  it("carries the tooltip", () => {
    expect(renderValue("x").getAttribute("title")).toBe("Click to copy");
  });

  it.each([[null], [""], ["-"]])("copies nothing for %j", async (value) => {
    const writeText = withClipboard(vi.fn(async () => {}));
    fireEvent.click(renderValue(value));
    await new Promise((r) => setTimeout(r, 0));
    expect(writeText).not.toHaveBeenCalled();
  });

  it("copies the six-hyphen placeholder and confirms with a toast", async () => {
    const writeText = withClipboard(vi.fn(async () => {}));
    fireEvent.click(renderValue("------"));
    expect(writeText).toHaveBeenCalledWith("------");
    await waitFor(() => expect(screen.getByText("Copied to clipboard")).toBeTruthy());
    expect(screen.getAllByText("------")).toHaveLength(2);
  });

  it("copies a number as its text", async () => {
    const writeText = withClipboard(vi.fn(async () => {}));
    fireEvent.click(renderValue(16384));
    expect(writeText).toHaveBeenCalledWith("16384");
  });

  it.each([
    [1e21, "1000000000000000000000"],
    [5e-7, "0.0000005"],
    [-0, "-0"],
  ])("shows and copies %s in plain notation", (value, text) => {
    const writeText = withClipboard(vi.fn(async () => {}));
    const element = renderValue(value);
    expect(element.textContent).toBe(text);
    fireEvent.click(element);
    expect(writeText).toHaveBeenCalledWith(text);
  });

  it.each([
    [false, 0],
    [true, 7],
  ])("shows an identifier, with breaks if it wraps (%s), copies it whole", (wraps, breaks) => {
    const writeText = withClipboard(vi.fn(async () => {}));
    const address = "fd7a:115c:a1e0:ab12:4843:cd96:6258:b240/128";
    render(() => <CopyableValue value={address} kind="ipv6" wraps={wraps} data-testid="value" />);
    const element = screen.getByTestId("value");
    expect(element.querySelectorAll("wbr")).toHaveLength(breaks);
    expect(element.textContent).toBe(address);
    fireEvent.click(element);
    expect(writeText).toHaveBeenCalledWith(address);
  });

  it("is a focusable button pressed by Enter or Space, once each", () => {
    const writeText = withClipboard(vi.fn(async () => {}));
    const element = renderValue("en0");
    expect([element.getAttribute("role"), element.tabIndex]).toEqual(["button", 0]);
    fireEvent.keyDown(element, { key: "Enter" });
    fireEvent.keyUp(element, { key: "Enter" });
    fireEvent.keyDown(element, { key: " " });
    fireEvent.keyUp(element, { key: " " });
    fireEvent.keyDown(element, { key: "a" });
    expect(writeText).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["a rejected write", () => Promise.reject(new Error("denied"))],
    [
      "a write that throws",
      () => {
        throw new Error("no clipboard");
      },
    ],
  ])("stays silent after %s", async (_, write) => {
    const writeText = withClipboard(vi.fn(write));
    const log = vi.spyOn(console, "error");
    fireEvent.click(renderValue("K7Q2XM"));
    await new Promise((r) => setTimeout(r, 20));
    expect(writeText).toHaveBeenCalled();
    expect(screen.queryByText("Copied to clipboard")).toBeNull();
    expect(log).not.toHaveBeenCalled();
    log.mockRestore();
  });
});

describe("connection badge", () => {
  const status = (connected, agent_connected) => ({ connected, code: "ABC123", agent_connected });
  it.each([
    [true, status(true, true), "Connecting", "Connecting...", "warning"],
    [true, null, "Connecting", "Connecting...", "warning"],
    [false, status(true, true), "AgentConnected", "Agent Connected", "success"],
    [false, status(true, false), "WaitingForAgent", "Waiting for agent...", "default"],
    [false, status(false, true), "Disconnected", "Disconnected", "error"],
    [false, null, "Disconnected", "Disconnected", "error"],
  ])("loading %s with %j is %s", (loading, connection, state, text, variant) => {
    const chosen = connectionBadgeState(loading, connection);
    expect(chosen).toBe(ConnectionBadgeState[state]);
    expect(chosen).toEqual({ text, variant });
  });
});
