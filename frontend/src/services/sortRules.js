// The three comparisons of the services table (plain, text, natural) and the rule that picks one
// for a column. Values are prepared once per report, so a comparison touches no regular
// expression and allocates nothing.

const DIGIT = /[0-9]/;

const isDigitAt = (text, at) => text.charCodeAt(at) >= 48 && text.charCodeAt(at) <= 57;

/**
 * A text cut into its runs for the natural comparison: lower-cased, digits apart from the rest,
 * digit runs without their leading zeros so that equal numbers hold equal runs. Runs alternate
 * between the two kinds, so `digitsFirst` tells the kind of every run.
 */
export function naturalRuns(text) {
  const lower = text.toLowerCase();
  const runs = [];
  for (let start = 0; start < lower.length; ) {
    const digits = isDigitAt(lower, start);
    let end = start + 1;
    while (end < lower.length && isDigitAt(lower, end) === digits) end++;
    let from = start;
    if (digits) while (from < end && lower.charCodeAt(from) === 48) from++;
    runs.push(lower.slice(from, end));
    start = end;
  }
  return { runs, digitsFirst: lower.length > 0 && isDigitAt(lower, 0) };
}

const byCodeOrder = (a, b) => (a === b ? 0 : a < b ? -1 : 1);

/** Digit runs by their exact value: a shorter run (no leading zeros) is the smaller number. */
const byNumber = (a, b) => (a.length === b.length ? byCodeOrder(a, b) : a.length - b.length);

/** Orders two `naturalRuns` results. */
export function compareNatural(a, b) {
  const shared = Math.min(a.runs.length, b.runs.length);
  for (let i = 0; i < shared; i++) {
    const aDigits = a.digitsFirst === (i % 2 === 0);
    const bDigits = b.digitsFirst === (i % 2 === 0);
    // A run of other characters sorts before a digit run.
    if (aDigits !== bDigits) return aDigits ? 1 : -1;
    const order = aDigits ? byNumber(a.runs[i], b.runs[i]) : byCodeOrder(a.runs[i], b.runs[i]);
    if (order !== 0) return order;
  }
  return a.runs.length - b.runs.length;
}

/**
 * The comparison for a column, from the values of the rows that pass both filters in their
 * unsorted order: the rows after the first ten are examined, and a digit in any of them picks
 * the natural comparison; with no row examined the plain comparison applies.
 */
export function comparisonKind(values) {
  if (values.length <= 10) return "plain";
  for (let i = 10; i < values.length; i++) if (DIGIT.test(values[i])) return "natural";
  return "text";
}

/** Prepared forms of one report's values, each made once. */
export class PreparedValues {
  #lowered = new Map();
  #runs = new Map();
  #keys = new WeakMap(); // units list -> field -> kind -> keys in the list's order

  lowered(text) {
    let form = this.#lowered.get(text);
    if (form === undefined) this.#lowered.set(text, (form = text.toLowerCase()));
    return form;
  }

  runs(text) {
    let form = this.#runs.get(text);
    if (form === undefined) this.#runs.set(text, (form = naturalRuns(text)));
    return form;
  }

  /** The form of `text` that the comparison `kind` orders. */
  sortKey(kind, text) {
    if (kind === "natural") return this.runs(text);
    return kind === "text" ? this.lowered(text) : text;
  }

  /** The sort keys of `field` for the comparison `kind`, one for each of `units` in order. */
  sortKeys(units, field, kind) {
    let byField = this.#keys.get(units);
    if (byField === undefined) this.#keys.set(units, (byField = new Map()));
    let byKind = byField.get(field);
    if (byKind === undefined) byField.set(field, (byKind = new Map()));
    let keys = byKind.get(kind);
    if (keys === undefined)
      byKind.set(kind, (keys = units.map((unit) => this.sortKey(kind, unit[field]))));
    return keys;
  }
}

/** Each comparison over the prepared forms; plain and text both go by character code. */
export const COMPARISONS = { plain: byCodeOrder, text: byCodeOrder, natural: compareNatural };
