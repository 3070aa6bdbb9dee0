// The services table's sorted rows, as a row model of the table-state library. Its own sorted
// model compares digit runs as floating-point numbers, splits every value again on each
// comparison and copies every row; this one compares prepared values by the rows' indexes.
import { getMemoOptions, memo } from "@tanstack/solid-table";
import { COMPARISONS, comparisonKind } from "./sortRules";

/**
 * Sorts the filtered rows by the sort keys: each column by the comparison its filtered values
 * call for, a descending key reversed, rows equal under every key in data order. `prepared`
 * gives the report's `PreparedValues`.
 */
export function sortedRowModel(prepared) {
  return (table) =>
    memo(
      () => [table.getState().sorting, table.getPreSortedRowModel()],
      (sorting, rowModel) => {
        if (rowModel.rows.length === 0 || !sorting?.length) return rowModel;
        const keys = sorting.map(({ id, desc }) => {
          const kind = comparisonKind(rowModel.rows.map((row) => row.original[id]));
          return {
            values: prepared().sortKeys(table.options.data, id, kind),
            compare: COMPARISONS[kind],
            sign: desc ? -1 : 1,
          };
        });
        const rows = rowModel.rows.slice().sort((a, b) => {
          for (const { values, compare, sign } of keys) {
            const order = compare(values[a.index], values[b.index]);
            if (order !== 0) return sign * order;
          }
          return a.index - b.index;
        });
        return { rows, flatRows: rows, rowsById: rowModel.rowsById };
      },
      getMemoOptions(table.options, "debugTable", "getSortedRowModel"),
    );
}
