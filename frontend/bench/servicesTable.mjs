// How long the services table takes to answer a sort click and a filter keystroke, in Debian's
// Chromium with the built page. Prints the figures; checks nothing.
//   npm run bench [-- runs]
// Each figure runs from the event to the next frame drawn after it (the script's own part in
// brackets); a run opens a fresh page, so its first sort click also prepares the sort keys.
import { manyServices, sampleReport } from "../test/fixtures/report.js";
import { openPage, openTab } from "../test/e2e/browser.mjs";

const RUNS = Number(process.argv[2] ?? 5);
const SIZES = [10_000, 50_000];
const CLICKS = ["Name", "Name", "Name", "Status", "Description"];
const KEYSTROKES = ["j", "jo", "job", "job1", "job", "jo", "j", ""];

function inPage() {
  const nextFrame = () =>
    new Promise((resolve) =>
      requestAnimationFrame(() => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(null);
      }),
    );
  window.__timed = async (action) => {
    const start = performance.now();
    action();
    const script = performance.now() - start;
    await nextFrame();
    return { script, frame: performance.now() - start };
  };
}

async function measureRun(count) {
  const { page, close } = await openPage({ report: sampleReport({ services: manyServices(count) }) });
  try {
    await openTab(page, "Services");
    await page.waitForFunction(() => document.querySelectorAll("tr[data-row]").length > 0);
    await page.evaluate(inPage);
    const clicks = [];
    for (const column of CLICKS)
      clicks.push(
        await page.evaluate(
          (name) =>
            window.__timed(() =>
              [...document.querySelectorAll("th")]
                .find((head) => head.textContent.startsWith(name))
                .click(),
            ),
          column,
        ),
      );
    const keystrokes = [];
    for (const text of KEYSTROKES)
      keystrokes.push(
        await page.evaluate(
          (value) =>
            window.__timed(() => {
              const input = document.querySelector("input[placeholder='Filter services...']");
              input.value = value;
              input.dispatchEvent(new Event("input", { bubbles: true }));
            }),
          text,
        ),
      );
    return { clicks, keystrokes };
  } finally {
    await close();
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(1)} ms`;
const figure = (samples) =>
  `${ms(median(samples.map((s) => s.frame)))} (${ms(median(samples.map((s) => s.script)))})`;

for (const count of SIZES) {
  const runs = [];
  for (let i = 0; i < RUNS; i++) runs.push(await measureRun(count));
  console.log(`${count.toLocaleString("en")} services, median of ${RUNS} runs:`);
  CLICKS.forEach((column, i) =>
    console.log(`  sort click ${i + 1} (${column}): ${figure(runs.map((r) => r.clicks[i]))}`),
  );
  KEYSTROKES.forEach((text, i) =>
    console.log(`  filter to ${JSON.stringify(text)}: ${figure(runs.map((r) => r.keystrokes[i]))}`),
  );
  const all = (key) => runs.flatMap((r) => r[key].map((s) => s.frame));
  console.log(`  slowest sort click: ${ms(Math.max(...all("clicks")))}`);
  console.log(`  slowest keystroke: ${ms(Math.max(...all("keystrokes")))}`);
}
