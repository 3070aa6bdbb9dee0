// A table's identifiers stay whole while its free texts can give room. When even that leaves the
// table wider than its box, the widest identifier yields first, breaking after its separators,
// then the next, until the table fits. From the large breakpoint on, IPv6 addresses yield last:
// there the window is wide enough for their full form beside the usual neighbours. Only where
// even that is too wide (a narrow browser window, below the program window's minimum) do the
// widest break anywhere.

const WIDE = "(min-width: 64rem)";

/** Lets the fewest, widest identifiers of the table in `box` break, so that it fits the box. */
export function fitIdentifiers(box) {
  const whole = [...box.querySelectorAll("[data-identifier]")];
  for (const token of whole) token.release(null);
  const lastToYield = matchMedia(WIDE).matches ? "ipv6" : null;
  const overflows = () => box.scrollWidth > box.clientWidth;
  const released = [];
  while (whole.length > 0 && overflows()) {
    const order = whole.map((token) => ({
      token,
      last: token.dataset.identifier === lastToYield,
      width: token.getBoundingClientRect().width,
    }));
    order.sort((a, b) => a.last - b.last || b.width - a.width);
    order[0].token.release("");
    whole.splice(whole.indexOf(order[0].token), 1);
    released.push(order[0].token);
  }
  // A narrower one let go on the way may not have been needed once a wider one was.
  for (const token of released.reverse()) {
    token.release(null);
    if (overflows()) token.release("");
  }
  const widestFirst = released
    .filter((token) => token.dataset.released === "")
    .map((token) => ({ token, width: token.getBoundingClientRect().width }))
    .sort((a, b) => b.width - a.width);
  for (const { token } of widestFirst) {
    if (!overflows()) break;
    token.release("anywhere");
  }
}

/**
 * Keeps the table in `box` fitted while the box's width (seen through `ruler`, an empty block of
 * the box's width and no height) or the table's content changes. Returns the stop.
 */
export function keepIdentifiersFitted(box, ruler) {
  // The fit's own changes to the table are no change of its content.
  const fit = () => {
    fitIdentifiers(box);
    changes.takeRecords();
  };
  const changes = new MutationObserver(fit);
  const resizes = new ResizeObserver(fit);
  resizes.observe(ruler);
  changes.observe(box.querySelector("table"), {
    childList: true,
    subtree: true,
    characterData: true,
  });
  return () => {
    resizes.disconnect();
    changes.disconnect();
  };
}
