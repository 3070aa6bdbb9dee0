// The three comparisons of the services table (plain, text, natural) and the rule that picks one
// for a column. Values are prepared once per report, so a comparison touches no regular
// expression and allocates nothing.

const RUNS = /[0-9]+|[^0-9]+/g;
const DIGIT = /[0-9]/;

const isDigit = (text) => text.charCodeAt(0) >= 48 && text.charCodeAt(0) <= 57;

/**
 * A text cut into its runs for the natural comparison: lower-cased, digits apart from the rest,
 * digit runs without their leading zeros so that equal numbers hold equal runs. Runs alternate
 * between the two kinds, so `digitsFirst` tells the kind of every run.
 */
export function naturalRuns(text) {
  const runs = text.toLowerCase().match(RUNS) ?? [];
  const digitsFirst = runs.length > 0 && isDigit(runs[0]);
  for (let i = digitsFirst ? 0 : 1; i < runs.length; i += 2) runs[i] = runs[i].replace(/^0+/, "");
  return { runs, digitsFirst };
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

  /** The form of `text` that the comparison `kind` orders, and that comparison. */
  sortKey(kind, text) {
    if (kind === "natural") return this.runs(text);
    return kind === "text" ? this.lowered(text) : text;
  }
}

/** Each comparison over the prepared forms; plain and text both go by character code. */
export const COMPARISONS = { plain: byCodeOrder, text: byCodeOrder, natural: compareNatural };
