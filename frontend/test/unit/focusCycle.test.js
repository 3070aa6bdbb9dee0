import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { cycleFocusThroughThePage } from "../../src/app/focusCycle";

// jsdom lays nothing out: every element counts as shown.
HTMLElement.prototype.getClientRects = () => [{}];

const tab = (shiftKey = false) =>
  document.activeElement.dispatchEvent(
    new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true }),
  );

function buttons(...names) {
  for (const name of names) {
    const button = document.createElement("button");
    button.textContent = name;
    document.body.append(button);
  }
}

// Not through querySelectorAll, whose calls the tests count.
const button = (name) => [...document.body.children].find((b) => b.textContent === name);

describe("the focus cycle", () => {
  beforeAll(() => cycleFocusThroughThePage());
  afterEach(() => {
    document.body.replaceChildren();
    vi.restoreAllMocks();
  });

  it("finds the controls once per change of the page, not on every Tab", async () => {
    buttons("first", "middle", "last");
    await Promise.resolve(); // the change is seen after the task that made it
    const lookups = vi.spyOn(document, "querySelectorAll");
    for (let i = 0; i < 5; ++i) {
      button("last").focus();
      expect(tab()).toBe(false);
      expect(document.activeElement).toBe(button("first"));
      expect(tab(true)).toBe(false);
      expect(document.activeElement).toBe(button("last"));
    }
    expect(lookups).toHaveBeenCalledTimes(1);

    // A control added later is the new last one.
    buttons("added");
    await Promise.resolve();
    button("last").focus();
    expect(tab()).toBe(true);
    button("added").focus();
    expect(tab()).toBe(false);
    expect(document.activeElement).toBe(button("first"));
    expect(lookups).toHaveBeenCalledTimes(2);
  });

  it("forgets the controls when one is disabled or the window is resized", async () => {
    buttons("first", "last");
    await Promise.resolve();
    button("last").focus();
    tab();
    button("last").disabled = true;
    await Promise.resolve();
    button("first").focus();
    expect(tab()).toBe(false); // the first is the last control now: Tab cycles to it
    const lookups = vi.spyOn(document, "querySelectorAll");
    window.dispatchEvent(new Event("resize"));
    button("first").focus();
    tab();
    expect(lookups).toHaveBeenCalledTimes(1);
  });
});
