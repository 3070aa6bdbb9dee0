import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { manyServices, sampleReport } from "../fixtures/report.js";
import { openPage, openTab, screenshots } from "./browser.mjs";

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
  let page, close;
  let consoleErrors = [];

  before(async () => {
    mkdirSync(screenshots, { recursive: true });
    ({ page, close, consoleErrors } = await openPage({
      report: sampleReport({ services: manyServices(2000) }),
    }));
  });

  after(() => close?.());

  it("shows the session card of a connected run", async () => {
    assert.equal(await page.getByTestId("support-code").textContent(), "K7Q2XM");
    assert.equal(await page.getByTestId("connection-badge").textContent(), "Agent Connected");
    assert.equal(await page.getByText("Ready").count(), 0);
  });

  it("opens every tab, in a wide window and in a narrow one", async () => {
    for (const width of [1200, 600]) {
      await page.setViewportSize({ width, height: 900 });
      for (const [label, heading] of TABS) {
        await openTab(page, label);
        await page.getByRole("tabpanel").getByText(heading, { exact: true }).first().waitFor();
        await page.screenshot({
          path: path.join(screenshots, `${label.toLowerCase()}-${width}.png`),
          fullPage: true,
          animations: "disabled",
        });
      }
    }
    await page.setViewportSize({ width: 1200, height: 900 });
  });

  it("copies the support code and confirms with a toast", async () => {
    await page.getByTestId("support-code").click();
    await page.getByText("Copied to clipboard").waitFor();
    await page.screenshot({ path: path.join(screenshots, "copied-1200.png") });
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

    await page.setViewportSize({ width: 600, height: 900 });
    await page.getByTestId("support-code").click();
    await page.getByText("Copied to clipboard").first().waitFor();
    await page.screenshot({ path: path.join(screenshots, "copied-600.png") });
    await page.setViewportSize({ width: 1200, height: 900 });
  });

  it("keeps only the rows near the visible part of the services table in the page", async () => {
    await openTab(page, "Services");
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
    await openTab(page, "Services");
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
