// The built page in Debian's Chromium, served on loopback, driven by a fake host that replays
// a realistic run: every section filled, 2,000 services, two failed units, two warnings.
import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { manyServices, sampleReport } from "../fixtures/report.js";
import { installFakeHost } from "./fakeHost.js";
import { servePage } from "./server.mjs";

const frontend = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const dist = path.resolve(process.env.TOLVANE_PAGE_DIST ?? path.join(frontend, "dist"));
const screenshots = path.resolve(frontend, "../test-output/page");

const TABS = [
  ["System", "System Information"],
  ["Hardware", "CPU"],
  ["Network", "Connectivity"],
  ["Video", "Video / GPU"],
  ["Services", "Failed Services"],
  ["VPN", "VPN (AnyConnect)"],
  ["Security", "Security Agents"],
  ["Printing", "Printing"],
  ["Warnings", "Collection Warnings"],
];

describe("the page in Chromium", { timeout: 120_000 }, () => {
  let server, context, page, profile;
  const consoleErrors = [];

  before(async () => {
    assert.ok(existsSync(path.join(dist, "index.html")), `no built page in ${dist}`);
    mkdirSync(screenshots, { recursive: true });
    server = await servePage(dist);
    profile = mkdtempSync(path.join(tmpdir(), "tolvane-page-"));
    context = await chromium.launchPersistentContext(profile, {
      executablePath: "/usr/bin/chromium",
      headless: true,
      viewport: { width: 1200, height: 900 },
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
    await context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.url });
    const report = sampleReport({ services: manyServices(2000) });
    await context.addInitScript(installFakeHost, { report });
    page = context.pages()[0] ?? (await context.newPage());
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
    page.on("pageerror", (e) => consoleErrors.push(e.message));
    await page.goto(server.url);
    await page.waitForFunction(() => window.__fakeHost.subscribed());
    await page.getByText("Checking privileges...").waitFor();
    await page.evaluate(() => window.__fakeHost.replay());
  });

  after(async () => {
    await context?.close();
    server?.close();
    if (profile) rmSync(profile, { recursive: true, force: true });
  });

  it("shows the session card of a connected run", async () => {
    assert.equal(await page.getByTestId("support-code").textContent(), "K7Q2XM");
    assert.equal(await page.getByTestId("connection-badge").textContent(), "Agent Connected");
    assert.equal(await page.getByText("Ready").count(), 0);
  });

  it("opens every tab", async () => {
    for (const [label, heading] of TABS) {
      await page.getByRole("tab", { name: new RegExp(`^${label}`) }).click();
      await page.getByRole("tabpanel").getByText(heading, { exact: true }).first().waitFor();
      await page.screenshot({
        path: path.join(screenshots, `${label.toLowerCase()}.png`),
        fullPage: true,
        animations: "disabled",
      });
    }
  });

  it("copies the support code and confirms with a toast", async () => {
    await page.getByTestId("support-code").click();
    await page.getByText("Copied to clipboard").waitFor();
    await page.screenshot({ path: path.join(screenshots, "copied.png") });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "K7Q2XM");
    const toast = await page.evaluate(() => {
      const area = document.querySelector("[data-sonner-toaster]").getBoundingClientRect();
      return {
        width: area.width,
        fromRight: innerWidth - area.right,
        fromBottom: innerHeight - area.bottom,
        largeShadow: getComputedStyle(document.querySelector("[data-sonner-toast]")).boxShadow,
      };
    });
    assert.deepEqual(
      { ...toast, largeShadow: toast.largeShadow.includes("0px 10px 15px -3px") },
      { width: 356, fromRight: 32, fromBottom: 32, largeShadow: true },
    );
  });

  it("keeps only the rows near the visible part of the services table in the page", async () => {
    await page.getByRole("tab", { name: /^Services/ }).click();
    const box = page.getByTestId("services-scroll");
    const measure = () =>
      box.evaluate((el) => ({
        rows: el.querySelectorAll("tr[data-row]").length,
        spacers: [...el.querySelectorAll("tr[data-spacer]")].reduce(
          (sum, row) => sum + row.getBoundingClientRect().height,
          0,
        ),
        visible: Math.ceil(el.clientHeight / 28),
      }));
    await page.waitForFunction(() => document.querySelectorAll("tr[data-row]").length > 0);
    const top = await measure();
    assert.ok(top.rows <= top.visible + 21, JSON.stringify(top));

    await box.evaluate((el) => el.scrollTo(0, 1000 * 28));
    await page.waitForFunction(() => document.querySelector("tr[data-spacer=top]") !== null);
    const middle = await measure();
    assert.ok(
      middle.rows >= middle.visible + 39 && middle.rows <= middle.visible + 41,
      JSON.stringify(middle),
    );
    assert.equal(Math.round(middle.spacers + middle.rows * 28), 2000 * 28);
  });

  it("filters 2,000 units in well under 100 ms", async () => {
    await page.getByRole("tab", { name: /^Services/ }).click();
    const input = page.getByPlaceholder("Filter services...");
    await input.waitFor();
    for (const text of ["job1", "JOB19", "nothing-matches", ""]) {
      const { ms, line } = await input.evaluate((el, value) => {
        const start = performance.now();
        el.value = value;
        el.dispatchEvent(new Event("input", { bubbles: true }));
        const line = document.querySelector("[data-testid=services-count]").textContent;
        return { ms: performance.now() - start, line };
      }, text);
      const expected = { job1: 1111, JOB19: 111, "nothing-matches": 0, "": 2000 }[text];
      assert.equal(line, `Showing ${expected} of 2000 services`);
      assert.ok(ms < 100, `filtering "${text}" took ${ms} ms`);
    }
  });

  it("writes nothing to the console at error level", () => {
    assert.deepEqual(consoleErrors, []);
  });
});
