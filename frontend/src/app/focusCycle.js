// The page is the window's whole content and the window has no other control to hand the
// keyboard focus to, so the focus cycles through the page as a browser cycles through its own
// controls: Tab past the last control comes back to the first, Shift+Tab before the first goes to
// the last. Left to the web view, the focus would leave the page for good at either end.

const FOCUSABLE = "a[href], button, input, select, textarea, summary, [tabindex]";

/** The controls that Tab stops at, in the order it does (the page sets no positive tabindex). */
function findTabStops() {
  return [...document.querySelectorAll(FOCUSABLE)].filter(
    (element) =>
      element.tabIndex >= 0 &&
      !element.disabled &&
      !element.closest("[inert]") &&
      element.getClientRects().length > 0,
  );
}

// Found once per change of the page, not on every key press: any change to the document, or to
// the window's size (which may show or hide controls), drops them.
let stops = null;
const forgetTabStops = () => {
  stops = null;
};
const changes = new MutationObserver(forgetTabStops);

function tabStops() {
  stops ??= findTabStops();
  return stops;
}

function onKeyDown(event) {
  // WebKitGTK names the key of Shift+Tab (GTK's ISO_Left_Tab) "Unidentified"; its code is Tab.
  if ((event.key !== "Tab" && event.code !== "Tab") || event.defaultPrevented) return;
  if (event.altKey || event.ctrlKey || event.metaKey) return;
  const found = tabStops();
  const [from, to] = event.shiftKey ? [found[0], found.at(-1)] : [found.at(-1), found[0]];
  if (!from || document.activeElement !== from) return;
  event.preventDefault();
  to.focus();
}

/** Makes the focus cycle through the page's controls; once, at start. */
export function cycleFocusThroughThePage() {
  changes.observe(document, { subtree: true, childList: true, attributes: true });
  window.addEventListener("resize", forgetTabStops);
  document.addEventListener("keydown", onKeyDown);
}
