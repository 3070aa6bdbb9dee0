import { describe, expect, it } from "vitest";
import { numberText, plainNumber } from "../../src/text/numberText";

describe("plainNumber", () => {
  it.each([
    [0, "0"],
    [-0, "-0"],
    [500.0, "500"],
    [12.5, "12.5"],
    [-61, "-61"],
    [0.1 + 0.2, "0.30000000000000004"],
    [1e21, "1000000000000000000000"],
    [-1.5e22, "-15000000000000000000000"],
    [5e-7, "0.0000005"],
    [-1.25e-10, "-0.000000000125"],
    [123456.789, "123456.789"],
    [2 ** 53 + 2, "9007199254740994"],
    [Number.MIN_VALUE, `0.${"0".repeat(323)}5`],
    [Number.MAX_VALUE, `17976931348623157${"0".repeat(292)}`],
  ])("writes %s as %s", (value, text) => {
    expect(plainNumber(value)).toBe(text);
  });

  it("reads back as the same value, with no exponent", () => {
    const values = [1e-7, 3.14159e-300, 6.02214076e23, 1 / 3, 4.35, 1e100, 123e-20];
    for (const value of values) {
      const text = plainNumber(value);
      expect(text).toMatch(/^-?\d+(\.\d+)?$/);
      expect(Number(text)).toBe(value);
    }
  });
});

describe("numberText", () => {
  it.each([
    [null, ""],
    [undefined, ""],
    [1e21, "1000000000000000000000"],
    ["1e21", "1e21"],
  ])("shows %j as %j", (value, text) => {
    expect(numberText(value)).toBe(text);
  });
});
