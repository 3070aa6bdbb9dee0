// The services table's columns; every column sorts by the natural, text or plain comparison
// (sortRules.js) and the name column filters by substring, ignoring case.

export function statusColour(status) {
  if (status === "running" || status === "active") return "text-success-foreground";
  if (status === "failed" || status === "error") return "text-error-foreground";
  return "";
}

export const COLUMNS = [
  { id: "scope", accessorKey: "scope", header: "Scope", size: 60 },
  { id: "name", accessorKey: "name", header: "Name", size: 280, filterFn: "nameContains" },
  { id: "status", accessorKey: "status", header: "Status", size: 80 },
  { id: "description", accessorKey: "description", header: "Description" },
];

export const SCOPES = ["all", "system", "user"];

export const ROW_HEIGHT = 28;
export const OVERSCAN = 20;
