/** A number inside a text made of several pieces: shortest form, null as nothing. */
export function numberText(value) {
  return value == null ? "" : String(value);
}
