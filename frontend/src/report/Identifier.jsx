import { createSignal, For } from "solid-js";
import { identifierPieces, SEPARATORS } from "../text/identifierPieces";

/**
 * An identifier: one line while its table can give it room, else broken only after its own
 * separators (`kind`, a key of SEPARATORS). The breaks are <wbr> elements, so its text is the
 * value itself, and they are there only once it may break: Blink and WebKit break at a <wbr> even
 * in text that does not wrap. `wraps` lets it break from the start, where no table decides; a
 * table lets it break through the element's `release(how)` (fitIdentifiers.js).
 */
export function Identifier(props) {
  // null while whole; "" to break after its separators; "anywhere" as the last resort.
  const [released, setReleased] = createSignal(props.wraps ? "" : null);
  const pieces = () => identifierPieces(props.text, SEPARATORS[props.kind]);
  return (
    <span
      ref={(element) => (element.release = setReleased)}
      data-identifier={props.kind}
      data-released={released() ?? undefined}
    >
      <For each={pieces()}>
        {(piece, index) => (
          <>
            {released() !== null && index() > 0 && <wbr />}
            {piece.long ? <span class="break-anywhere">{piece.text}</span> : piece.text}
          </>
        )}
      </For>
    </span>
  );
}
