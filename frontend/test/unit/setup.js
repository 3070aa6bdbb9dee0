import { cleanup } from "@solidjs/testing-library";
import { afterEach } from "vitest";

// jsdom has no layout: give the services scroll box the height of its maximum, 24rem.
globalThis.ResizeObserver = class {
  observe() {}
  unobserve() {}
  disconnect() {}
};
for (const [property, size] of [
  ["clientHeight", 384],
  ["clientWidth", 800],
]) {
  Object.defineProperty(HTMLElement.prototype, property, {
    configurable: true,
    get() {
      return this.dataset?.testid === "services-scroll" ? size : 0;
    },
  });
}

afterEach(() => {
  cleanup();
  delete window.__TOLVANE__;
});
