// Puts the services table's own comparisons into the table-state library in place of its
// automatic ones, which compare digit runs as floating-point numbers and split every value again
// on each comparison.
import { COMPARISONS, comparisonKind } from "./sortRules";

/**
 * A table feature: each column's automatic sort picks its comparison from the filtered rows and
 * compares their values' prepared forms, looked up once per sort. `prepared` gives the report's
 * `PreparedValues`.
 */
export function ownSorting(prepared) {
  return {
    createColumn(column, table) {
      column.getAutoSortingFn = () => {
        const rows = table.getFilteredRowModel().flatRows;
        const values = rows.map((row) => row.getValue(column.id));
        const kind = comparisonKind(values);
        const cache = prepared();
        // The library sorts copies of the rows, so the keys go by the row's index in the data.
        const keys = new Array(table.getCoreRowModel().rows.length);
        rows.forEach((row, i) => (keys[row.index] = cache.sortKey(kind, values[i])));
        const compare = COMPARISONS[kind];
        return (a, b) => compare(keys[a.index], keys[b.index]);
      };
    },
  };
}
