/**
 * A number as the shortest decimal digits that read back as the same value, written out in plain
 * positional notation: never an exponent, and negative zero keeps its sign.
 */
export function plainNumber(value) {
  if (!Number.isFinite(value)) return String(value);
  const sign = value < 0 || Object.is(value, -0) ? "-" : "";
  // Without an argument toExponential gives the shortest round-trip digits.
  const [mantissa, exponent] = Math.abs(value).toExponential().split("e");
  const digits = mantissa.replace(".", "");
  const whole = Number(exponent) + 1; // how many digits stand before the decimal point
  if (whole <= 0) return `${sign}0.${"0".repeat(-whole)}${digits}`;
  if (whole >= digits.length) return sign + digits + "0".repeat(whole - digits.length);
  return `${sign}${digits.slice(0, whole)}.${digits.slice(whole)}`;
}

/** A value inside a text made of several pieces: numbers in plain notation, null as nothing. */
export function numberText(value) {
  if (value == null) return "";
  return typeof value === "number" ? plainNumber(value) : String(value);
}
