// Debian's Chromium, headless, showing the built page served on loopback with a fake host that
// replays a run around `report`.
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { installFakeHost } from "./fakeHost.js";
import { servePage } from "./server.mjs";

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const dist = path.resolve(process.env.TOLVANE_PAGE_DIST ?? path.join(frontend, "dist"));
export const screenshots = path.resolve(frontend, "../test-output/page");

/**
 * Opens the page at `width` x `height` and replays the run: the report, then the session, and
 * `error` as the run's error when given. `close()` ends it all; `consoleErrors` collects what the
 * page writes at error level.
 */
export async function openPage({ report, error = null, width = 1200, height = 900 }) {
  assert.ok(existsSync(path.join(dist, "index.html")), `no built page in ${dist}`);
  const server = await servePage(dist);
  const profile = mkdtempSync(path.join(tmpdir(), "tolvane-page-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    viewport: { width, height },
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const close = async () => {
    await context.close();
    server.close();
    rmSync(profile, { recursive: true, force: true });
  };
  try {
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
    await context.addInitScript(installFakeHost, { report, error });
    const page = context.pages()[0] ?? (await context.newPage());
    const consoleErrors = [];
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
    page.on("pageerror", (e) => consoleErrors.push(e.message));
    await page.goto(server.url);
    await page.waitForFunction(() => window.__fakeHost.subscribed());
    await page.getByText("Checking privileges...").waitFor();
    await page.evaluate(() => window.__fakeHost.replay());
    return { page, consoleErrors, close };
  } catch (failure) {
    await close();
    throw failure;
  }
}

/** Opens the report's tab whose trigger starts with `label`. */
export async function openTab(page, label) {
  await page.getByRole("tab", { name: new RegExp(`^${label}`) }).click();
}
