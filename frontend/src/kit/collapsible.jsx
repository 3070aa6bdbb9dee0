import * as CollapsiblePrimitive from "@kobalte/core/collapsible";

/** A disclosure, closed at first; the content exists only while it is open. */
export const Collapsible = CollapsiblePrimitive.Root;
export const CollapsibleTrigger = CollapsiblePrimitive.Trigger;
export const CollapsibleContent = CollapsiblePrimitive.Content;
