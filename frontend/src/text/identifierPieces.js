/**
 * Where each kind of identifier may break, as the characters it may break after: an IPv6 address
 * only after a colon, so a prefix length stays with its last group and a hex group stays whole.
 */
export const SEPARATORS = {
  address: ":.",
  ipv6: ":",
  name: "_-.",
  path: "/_-.",
  uri: "/:.?&=_-",
};

/** A run with no separator longer than this is no word anyone reads out: it may break anywhere. */
export const LONG_RUN = 32;

/**
 * `text` cut after each of its `separators` and at blanks, as pieces that keep the text when
 * joined; a piece longer than LONG_RUN is marked `long`.
 */
export function identifierPieces(text, separators) {
  const pieces = [];
  let start = 0;
  for (let i = 0; i < text.length; ++i) {
    if (separators.includes(text[i]) || text[i] === " ") {
      pieces.push(text.slice(start, i + 1));
      start = i + 1;
    }
  }
  if (start < text.length) pieces.push(text.slice(start));
  // A piece's run is the piece without the separator or blank that ends it.
  const breaksAfter = (c) => separators.includes(c) || c === " ";
  return pieces.map((piece) => ({
    text: piece,
    long: piece.length - (breaksAfter(piece.at(-1)) ? 1 : 0) > LONG_RUN,
  }));
}
