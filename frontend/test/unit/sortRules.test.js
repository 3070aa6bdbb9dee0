import { describe, expect, it } from "vitest";
import {
  COMPARISONS,
  PreparedValues,
  compareNatural,
  comparisonKind,
  naturalRuns,
} from "../../src/services/sortRules";

const natural = (a, b) => Math.sign(compareNatural(naturalRuns(a), naturalRuns(b)));

describe("natural comparison", () => {
  it.each([
    ["svc2", "svc10", -1],
    ["01", "1", 0],
    ["a007b", "a7b", 0],
    ["job0", "job00", 0],
    ["x", "X", 0],
    ["a", "b", -1],
    ["B", "a", 1],
    ["a", "1", -1], // other characters before digits
    ["1", "a", 1],
    ["a", "a1", -1], // fewer runs first
    ["", "a", -1],
    ["v1.10", "v1.9", 1],
    // Beyond 2^53 and beyond the range of doubles: still exact.
    ["id9007199254740993", "id9007199254740992", 1],
    ["n" + "9".repeat(400), "n" + "9".repeat(399) + "8", 1],
    ["n" + "1" + "0".repeat(400), "n" + "9".repeat(400), 1],
    ["n" + "0".repeat(500) + "5", "n6", -1],
  ])("orders %j against %j as %i", (a, b, order) => {
    expect(natural(a, b)).toBe(order);
    expect(natural(b, a)).toBe(-order || 0);
  });

  it("sorts a list the way people count", () => {
    const names = ["item10", "Item2", "item1", "item02b", "item", "item2a", "10", "9"];
    const sorted = [...names].sort((a, b) => natural(a, b));
    expect(sorted).toEqual(["item", "item1", "Item2", "item2a", "item02b", "item10", "9", "10"]);
  });

  it("cuts a value into runs once, digit runs without leading zeros", () => {
    expect(naturalRuns("Com.Job007x")).toEqual({ runs: ["com.job", "7", "x"], digitsFirst: false });
    expect(naturalRuns("000")).toEqual({ runs: [""], digitsFirst: true });
    expect(naturalRuns("")).toEqual({ runs: [], digitsFirst: false });
  });
});

describe("choice of comparison", () => {
  const filler = (n) => Array.from({ length: n }, (_, i) => `x${String.fromCharCode(97 + i)}`);
  it.each([
    ["plain", ["a1", "b2", "c3"]],
    ["plain", Array(10).fill("a1")],
    ["text", [...Array(10).fill("a1"), "b"]],
    ["natural", [...Array(10).fill("a"), "b", "c7"]],
    ["natural", [...filler(10), "x", "y", "z", "9"]],
  ])("is %s for %j", (kind, values) => {
    expect(comparisonKind(values)).toBe(kind);
  });
});

describe("prepared values", () => {
  it("orders by the comparison's own form", () => {
    const prepared = new PreparedValues();
    const order = (kind, a, b) =>
      Math.sign(COMPARISONS[kind](prepared.sortKey(kind, a), prepared.sortKey(kind, b)));
    expect(order("plain", "B", "a")).toBe(-1);
    expect(order("text", "B", "a")).toBe(1);
    expect(order("text", "svc10", "svc2")).toBe(-1);
    expect(order("natural", "svc10", "svc2")).toBe(1);
  });

  it("prepares each value once", () => {
    const prepared = new PreparedValues();
    expect(prepared.runs("job1")).toBe(prepared.runs("job1"));
    expect(prepared.lowered("JOB")).toBe("job");
  });
});
