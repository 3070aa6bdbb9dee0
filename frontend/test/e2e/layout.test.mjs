// The page's layout in Chromium: the services rows on their grid, hostile long texts kept inside
// the window and their tables, the theme's monospace face, and every control worked from the
// keyboard.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  crowdedReport,
  longTextReport,
  manyServices,
  ordinaryReport,
  sampleReport,
} from "../fixtures/report.js";
import {
  brokenIdentifiers,
  identifierBreaks,
  messageStarts,
  valueLines,
} from "../fixtures/valueLines.js";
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

  it("keeps the page within the window at 1200 and at 600 px, texts whole", async () => {
    for (const width of [1200, 600]) {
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

  it("keeps every table within its box at 1200 px, long values wrapped or cut", async () => {
    await page.setViewportSize({ width: 1200, height: 900 });
    for (const label of ["Hardware", "Network", "Services", "Printing"]) {
      await openTab(page, label);
      const panel = page.getByRole("tabpanel", { name: label });
      await panel.locator("table").first().waitFor();
      const boxes = await panel.evaluate((tab) =>
        [...tab.querySelectorAll("table")].map((table) => {
          const box = table.parentElement;
          return { inside: box.scrollWidth, visible: box.clientWidth };
        }),
      );
      assert.ok(boxes.length > 0, label);
      for (const { inside, visible } of boxes)
        assert.ok(inside <= visible + 1, `a table on ${label} is ${inside} px wide in ${visible}`);
    }
    // A badge beside a long address keeps its own width.
    await openTab(page, "Network");
    const v6Lines = await page.getByText("v6", { exact: true }).evaluate((badge) => {
      const text = document.createRange();
      text.selectNodeContents(badge);
      return text.getClientRects().length;
    });
    assert.equal(v6Lines, 1);
  });

  it("keeps the services rows one line at 28 px, each value whole in its tooltip", async () => {
    await page.setViewportSize({ width: 1200, height: 900 });
    await openTab(page, "Services");
    await page.waitForFunction(() => document.querySelectorAll("tr[data-row]").length > 0);
    const rows = await page.getByTestId("services-scroll").evaluate((box) => {
      const frame = box.getBoundingClientRect();
      return [...box.querySelectorAll("tr[data-row]")].map((row) => ({
        height: row.getBoundingClientRect().height,
        cells: [...row.cells].map((cell) => {
          const value = cell.firstElementChild;
          return {
            title: cell.title,
            cut: value.scrollWidth > value.clientWidth,
            ellipsis: getComputedStyle(value).textOverflow === "ellipsis",
            inBox: cell.getBoundingClientRect().right <= frame.right + 0.5,
          };
        }),
      }));
    });
    const units = report.services.units;
    assert.equal(rows.length, units.length);
    rows.forEach((row, i) => {
      assert.equal(row.height, 28);
      const unit = units[i];
      assert.deepEqual(
        row.cells.map((cell) => cell.title),
        [unit.scope, unit.name, unit.status, unit.description],
      );
      for (const { title, ...cell } of row.cells)
        assert.deepEqual(cell, { cut: true, ellipsis: true, inBox: true }, title.slice(0, 40));
    });
  });
});

describe("identifiers on every tab in Chromium", { timeout: 300_000 }, () => {
  const TABS = ["System", "Hardware", "Network", "Video", "Services", "VPN", "Security"];
  const ALL_TABS = [...TABS, "Printing", "Warnings"];
  const WIDTHS = [600, 700, 800, 900, 1024, 1152, 1280];
  for (const [name, report] of [
    ["ordinary values", ordinaryReport()],
    ["300-character values and full IPv6 forms", crowdedReport()],
  ]) {
    it(`keeps them whole or broken at their separators, 600 to 1280 px: ${name}`, async () => {
      const { page, close } = await openPage({ report });
      try {
        for (const width of WIDTHS) {
          await page.setViewportSize({ width, height: 768 });
          const tables = [];
          for (const label of ALL_TABS) {
            await openTab(page, label);
            const panel = page.getByRole("tabpanel", { name: label });
            await panel.waitFor();
            for (const row of await page.getByTestId("failed-unit").getByRole("button").all())
              if ((await row.getAttribute("aria-expanded")) === "false") await row.click();
            const { checked, forbidden } = await panel.evaluate(identifierBreaks);
            assert.ok(checked > 0, `nothing checked on ${label}`);
            // Below the program window's minimum width, the interface table's identifiers do
            // not fit even broken at their separators: the last resort is allowed there only.
            const unexplained = forbidden.filter((token) => width >= 800 || !token.lastResort);
            assert.deepEqual(unexplained, [], `${label} at ${width} px`);
            if (["Hardware", "Network", "Printing"].includes(label))
              tables.push(...(await panel.evaluate(valueLines)));
            if (label === "Warnings") assert.equal((await panel.evaluate(messageStarts)).length, 1);
            const overflow = await page.evaluate(
              () => document.documentElement.scrollWidth - window.innerWidth,
            );
            assert.ok(overflow <= 0, `${label} at ${width} px is ${overflow} px too wide`);
          }
          const { checked, broken } = brokenIdentifiers(tables, width);
          assert.ok(checked >= 30, `only ${checked} identifiers at ${width} px`);
          assert.deepEqual(broken, [], `at ${width} px`);
          for (const { heads, inside, visible } of tables)
            assert.ok(inside <= visible + 1, `${heads} is ${inside} px wide in ${visible}`);
        }
      } finally {
        await close();
      }
    });
  }
});

describe("the theme in Chromium", { timeout: 120_000 }, () => {
  let page, close;
  before(async () => {
    ({ page, close } = await openPage({ report: sampleReport() }));
  });
  after(() => close?.());

  it("sets monospace text in the theme's stack, ending in the generic monospace", async () => {
    const MONO = "ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, monospace";
    const family = (locator) => locator.evaluate((el) => getComputedStyle(el).fontFamily);
    assert.equal(await family(page.getByTestId("support-code")), MONO);
    await openTab(page, "Network");
    assert.equal(await family(page.getByRole("button", { name: "a4:83:e7:00:11:22" })), MONO);
    await openTab(page, "Printing");
    const uri = page.getByRole("cell", { name: "ipp://printer.local/ipp/print" });
    assert.equal(await family(uri), MONO);
    await page.getByText(/^Recent Errors/).click();
    assert.equal(await family(page.locator("pre")), MONO);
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

  it("rings a focused sort header clear of its text, left where the head put it", async () => {
    await openTab(page, "Services");
    await page.getByRole("button", { name: "User" }).focus();
    await page.keyboard.press("Tab");
    await page.keyboard.press("Tab");
    const placed = await page.evaluate(() => {
      const button = document.activeElement;
      const text = document.createRange();
      text.selectNodeContents(button);
      const letters = text.getBoundingClientRect();
      const ring = button.getBoundingClientRect();
      return {
        focused: button.textContent,
        ringShown:
          button.matches(":focus-visible") && getComputedStyle(button).boxShadow !== "none",
        room: Math.min(
          letters.left - ring.left,
          ring.right - letters.right,
          letters.top - ring.top,
          ring.bottom - letters.bottom,
        ),
        fromHeadsEdge: letters.left - button.closest("th").getBoundingClientRect().left,
      };
    });
    assert.deepEqual(
      { ...placed, room: placed.room >= 2 },
      { focused: "Name", ringShown: true, room: true, fromHeadsEdge: 8 },
    );
  });

  it("cycles the focus: Tab after the last control goes to the first, Shift+Tab back", async () => {
    const focused = () => page.evaluate(() => document.activeElement.textContent);
    // A toast of an earlier copy would be the first control while it shows.
    await page.waitForFunction(() => !document.querySelector("[data-sonner-toast]"));
    await openTab(page, "Services");
    await page.getByRole("button", { name: "Description" }).focus();
    await page.keyboard.press("Tab");
    assert.equal(await focused(), "K7Q2XM");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(), "Description");
    await page.keyboard.press("Shift+Tab");
    assert.equal(await focused(), "Status");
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
