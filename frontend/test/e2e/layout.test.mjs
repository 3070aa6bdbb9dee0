// The page's layout in Chromium: the services rows on their grid, hostile long texts kept inside
// the window, and every control worked from the keyboard.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { longTextReport, manyServices, sampleReport } from "../fixtures/report.js";
import { openPage, openTab, screenshots } from "./browser.mjs";

const ROW = 28;

describe("the services rows in Chromium", { timeout: 120_000 }, () => {
  let page, close;
  before(async () => {
    ({ page, close } = await openPage({ report: sampleReport({ services: manyServices(50_000) }) }));
  });
  after(() => close?.());

  it("draws every row 28 px high, so one scroll to the end shows the last of 50,000", async () => {
    await openTab(page, "Services");
    const box = page.getByTestId("services-scroll");
    await page.waitForFunction(() => document.querySelectorAll("tr[data-row]").length > 0);
    const heights = await box.evaluate((el) =>
      [...el.querySelectorAll("tr[data-row]")].map((row) => row.getBoundingClientRect().height),
    );
    assert.ok(
      heights.every((h) => h === 28),
      `row heights ${[...new Set(heights)]}`,
    );

    await box.evaluate((el) => el.scrollTo(0, el.scrollHeight));
    await page.waitForFunction(() => {
      const rows = document.querySelectorAll("tr[data-row]");
      return rows[rows.length - 1]?.textContent.includes("com.example.job49999");
    });
    const end = await box.evaluate((el) => {
      const rows = el.querySelectorAll("tr[data-row]");
      const last = rows[rows.length - 1].getBoundingClientRect();
      const head = el.querySelector("thead").getBoundingClientRect();
      const frame = el.getBoundingClientRect();
      return {
        atEnd: Math.abs(el.scrollTop + el.clientHeight - el.scrollHeight) <= 1,
        height: el.scrollHeight - head.height,
        lastInView: last.top >= head.bottom - 0.5 && last.bottom <= frame.bottom + 0.5,
      };
    });
    assert.deepEqual(end, { atEnd: true, height: 50_000 * ROW, lastInView: true });
    await page.screenshot({ path: path.join(screenshots, "services-end.png") });
  });
});

describe("a report of long unbroken texts in Chromium", { timeout: 120_000 }, () => {
  const report = longTextReport();
  const error = `Connection failed: ${"E".repeat(600)}`;
  let page, close;
  let consoleErrors = [];
  before(async () => {
    mkdirSync(screenshots, { recursive: true });
    ({ page, close, consoleErrors } = await openPage({ report, error }));
  });
  after(() => close?.());

  const TABS = ["System", "Hardware", "Network", "Video", "Services", "VPN", "Security"];
  const LAST_TABS = ["Printing", "Warnings"];

  // Opens what a tab can open, so that hidden boxes are measured too.
  async function openEverything() {
    for (const trigger of await page.getByText(/^(Service Details|Recent Errors)/).all())
      await trigger.click();
    for (const row of await page.getByTestId("failed-unit").getByRole("button").all())
      if ((await row.getAttribute("aria-expanded")) === "false") await row.click();
  }

  it("keeps the page within the window at 1280 and at 600 px, texts whole", async () => {
    for (const width of [1280, 600]) {
      await page.setViewportSize({ width, height: 900 });
      for (const label of [...TABS, ...LAST_TABS]) {
        await openTab(page, label);
        await openEverything();
        const overflow = await page.evaluate(
          () => document.documentElement.scrollWidth - window.innerWidth,
        );
        assert.ok(overflow <= 0, `${label} at ${width} px is ${overflow} px too wide`);
        await page.screenshot({
          path: path.join(screenshots, `long-${label.toLowerCase()}-${width}.png`),
          fullPage: true,
          animations: "disabled",
        });
      }
    }
    assert.equal(await page.getByTestId("error-badge").textContent(), error);
    await openTab(page, "System");
    const hostname = page.getByText(report.system.hostname, { exact: true });
    assert.equal(await hostname.count(), 1);
    const placed = await hostname.evaluate((el) => {
      const text = el.getBoundingClientRect();
      const card = el.closest(".rounded-lg").getBoundingClientRect();
      return {
        inCard: text.left >= card.left && text.right <= card.right,
        wrapped: text.height > 3 * parseFloat(getComputedStyle(el).lineHeight),
      };
    });
    assert.deepEqual(placed, { inCard: true, wrapped: true });
    assert.deepEqual(consoleErrors, []);
  });
});

describe("the page from the keyboard in Chromium", { timeout: 120_000 }, () => {
  let page, close;
  before(async () => {
    ({ page, close } = await openPage({ report: sampleReport({ services: manyServices(30) }) }));
  });
  after(() => close?.());

  const copied = () => page.evaluate(() => navigator.clipboard.readText());

  it("copies a value, the support code among them, on Enter and on Space", async () => {
    const code = page.getByRole("button", { name: "K7Q2XM" });
    await code.focus();
    await page.keyboard.press("Enter");
    await page.getByText("Copied to clipboard").first().waitFor();
    assert.equal(await copied(), "K7Q2XM");

    await openTab(page, "System");
    const kernel = page.getByRole("button", { name: "23.5.0" });
    await kernel.focus();
    await page.keyboard.press("Space");
    await page.waitForFunction(async () => (await navigator.clipboard.readText()) === "23.5.0");
  });

  it("reaches the copyable values with Tab", async () => {
    await openTab(page, "System");
    await page.getByRole("button", { name: "support-mac.local" }).focus();
    await page.keyboard.press("Tab");
    const next = await page.evaluate(() => document.activeElement.textContent);
    assert.equal(next, "macOS");
  });

  it("sorts by a header on Enter and on Space, and says how it is sorted", async () => {
    await openTab(page, "Services");
    const header = page.getByRole("columnheader", { name: /^Name/ });
    const button = header.getByRole("button", { name: "Name" });
    const firstName = () => page.locator("tr[data-row] td:nth-child(2)").first().textContent();
    assert.equal(await header.getAttribute("aria-sort"), "none");
    await button.focus();
    await page.keyboard.press("Enter");
    assert.equal(await header.getAttribute("aria-sort"), "ascending");
    assert.equal(await firstName(), "com.example.job0");
    await page.keyboard.press("Space");
    assert.equal(await header.getAttribute("aria-sort"), "descending");
    assert.equal(await firstName(), "com.example.job29");
  });

  it("opens and closes a failed unit's logs on Enter and on Space", async () => {
    await openTab(page, "Services");
    const row = page.getByRole("button", { name: /com\.example\.backupd/ });
    await row.focus();
    await page.keyboard.press("Enter");
    assert.equal(await row.getAttribute("aria-expanded"), "true");
    await page.getByText("configuration missing").waitFor();
    await page.keyboard.press("Space");
    assert.equal(await row.getAttribute("aria-expanded"), "false");
    assert.equal(await page.getByText("configuration missing").count(), 0);
    const scrolled = await page.evaluate(() => window.scrollY);
    await row.focus();
    await page.keyboard.press("Space");
    assert.equal(await page.evaluate(() => window.scrollY), scrolled, "Space scrolled the page");
  });
});
