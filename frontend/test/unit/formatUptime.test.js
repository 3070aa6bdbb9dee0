import { describe, expect, it } from "vitest";
import { formatUptime } from "../../src/report/formatUptime";

describe("formatUptime", () => {
  it.each([
    [0, "0m"],
    [59, "0m"],
    [60, "1m"],
    [3600, "1h 0m"],
    [3599, "59m"],
    [86400, "1d 0m"],
    [86400 + 300, "1d 5m"],
    [86400 + 3600 + 60, "1d 1h 1m"],
    [10 * 86400 + 23 * 3600 + 59 * 60 + 59, "10d 23h 59m"],
  ])("%i seconds read %s", (seconds, text) => {
    expect(formatUptime(seconds)).toBe(text);
  });
});
