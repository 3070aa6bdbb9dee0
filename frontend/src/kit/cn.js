import { clsx } from "clsx";
import { twMerge } from "tailwind-merge";

/** Joins style entries; a later entry overrides an earlier one of the same property. */
export function cn(...inputs) {
  return twMerge(clsx(inputs));
}
