/**
 * What makes an element that is not a button act as one: focusable, announced as a button, and
 * pressed by a click, by Enter or by Space (on release, as a button does).
 */
export function pressable(onPress) {
  return {
    role: "button",
    tabIndex: 0,
    onClick: onPress,
    onKeyDown: (event) => {
      if (event.key === " ") event.preventDefault(); // no page scroll
      if (event.key === "Enter" && !event.repeat) {
        event.preventDefault();
        onPress(event);
      }
    },
    onKeyUp: (event) => {
      if (event.key === " ") onPress(event);
    },
  };
}

/** The focus ring of the page's own pressable elements. */
export const FOCUS_RING = "focus-visible:ring-2 focus-visible:ring-ring focus-visible:outline-none";
