import { createSolidTable, getCoreRowModel, getFilteredRowModel } from "@tanstack/solid-table";
import { createVirtualizer } from "@tanstack/solid-virtual";
import { createMemo, createSignal, For, on, Show } from "solid-js";
import { Button } from "../kit/button";
import { cn } from "../kit/cn";
import { FOCUS_RING } from "../kit/pressable";
import { TableBody, TableCell, TableHead, TableHeader, TableRow } from "../kit/table";
import { TextField, TextFieldInput } from "../kit/text-field";
import { COLUMNS, OVERSCAN, ROW_HEIGHT, SCOPES, statusColour } from "./columns";
import { sortedRowModel } from "./sortedRowModel";
import { PreparedValues } from "./sortRules";

const capitalised = (text) => text.charAt(0).toUpperCase() + text.slice(1);

const ARIA_SORT = { asc: "ascending", desc: "descending" };

/** A cell of one line, cut with an ellipsis; the whole value shows as its tooltip. */
function CutCell(props) {
  return (
    <TableCell class={cn("px-2 py-0.5", props.class)} title={props.value}>
      {/* Of no width of its own, the value never widens its column: the heads size the columns. */}
      <div class="w-0 min-w-full truncate">{props.value}</div>
    </TableCell>
  );
}

/** The service units, narrowed by scope and name, sortable, with only the visible rows built. */
export function ServicesTable(props) {
  const [scopeFilter, setScopeFilter] = createSignal("all");
  const [sortKeys, setSortKeys] = createSignal([]);
  const [columnFilters, setColumnFilters] = createSignal([]);

  const scopedUnits = createMemo(() =>
    scopeFilter() === "all"
      ? props.units
      : props.units.filter((unit) => unit.scope === scopeFilter()),
  );

  // Sort keys are made once per report, however often the rows are sorted or filtered.
  const prepared = createMemo(on(() => props.units, () => new PreparedValues()));
  const nameContains = (row, id, text) =>
    prepared().sortKeys(scopedUnits(), id, "text")[row.index].includes(text);
  nameContains.resolveFilterValue = (text) => text.toLowerCase();
  nameContains.autoRemove = (text) => !text;

  const table = createSolidTable({
    get data() {
      return scopedUnits();
    },
    columns: COLUMNS,
    state: {
      get sorting() {
        return sortKeys();
      },
      get columnFilters() {
        return columnFilters();
      },
    },
    onSortingChange: setSortKeys,
    onColumnFiltersChange: setColumnFilters,
    getCoreRowModel: getCoreRowModel(),
    getFilteredRowModel: getFilteredRowModel(),
    getSortedRowModel: sortedRowModel(prepared),
    filterFns: { nameContains },
  });

  const rows = () => table.getRowModel().rows;
  const nameFilter = () => table.getColumn("name").getFilterValue() ?? "";

  let scrollBox;
  const virtualizer = createVirtualizer({
    get count() {
      return rows().length;
    },
    getScrollElement: () => scrollBox,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
  });

  const items = () => virtualizer.getVirtualItems();
  const topSpace = () => (items().length > 0 ? items()[0].index * ROW_HEIGHT : 0);
  const bottomSpace = () =>
    items().length > 0 ? (rows().length - items()[items().length - 1].index - 1) * ROW_HEIGHT : 0;

  return (
    <div class="flex flex-col gap-2">
      <div class="flex items-center gap-2">
        <TextField
          class="flex-1"
          value={nameFilter()}
          onChange={(text) => table.getColumn("name").setFilterValue(text)}
        >
          <TextFieldInput placeholder="Filter services..." class="h-8 text-xs" />
        </TextField>
        <div class="flex gap-1">
          <For each={SCOPES}>
            {(scope) => (
              <Button
                size="sm"
                variant={scopeFilter() === scope ? "default" : "outline"}
                class="h-8 text-xs"
                onClick={() => setScopeFilter(scope)}
              >
                {capitalised(scope)}
              </Button>
            )}
          </For>
        </div>
      </div>
      <p class="text-xs text-muted-foreground" data-testid="services-count">
        Showing {rows().length} of {props.units.length} services
      </p>
      <div
        ref={scrollBox}
        class="max-h-96 overflow-auto rounded-md border"
        data-testid="services-scroll"
      >
        <table class="w-full text-sm">
          <TableHeader>
            <For each={table.getHeaderGroups()}>
              {(group) => (
                <TableRow>
                  <For each={group.headers}>
                    {(header) => (
                      <TableHead
                        class="sticky top-0 z-10 h-10 cursor-pointer bg-background px-2 py-1 text-xs select-none"
                        style={{ width: `${header.getSize()}px` }}
                        aria-sort={ARIA_SORT[header.column.getIsSorted()] ?? "none"}
                        onClick={header.column.getToggleSortingHandler()}
                      >
                        {/* The padding, taken back by the margins, keeps the ring off the text. */}
                        <button
                          type="button"
                          class={cn(
                            "-mx-1 -my-0.5 cursor-pointer rounded-sm px-1 py-0.5",
                            FOCUS_RING,
                          )}
                        >
                          {header.column.columnDef.header}
                        </button>
                        <Show when={header.column.getIsSorted()}>
                          <span class="ml-1 text-[10px]">
                            {header.column.getIsSorted() === "asc" ? " ^" : " v"}
                          </span>
                        </Show>
                      </TableHead>
                    )}
                  </For>
                </TableRow>
              )}
            </For>
          </TableHeader>
          <TableBody>
            <Show
              when={items().length > 0}
              fallback={
                <tr>
                  <td colSpan={COLUMNS.length} class="h-16 text-center text-muted-foreground">
                    No services match the filter.
                  </td>
                </tr>
              }
            >
              <Show when={topSpace() > 0}>
                <tr data-spacer="top" style={{ height: `${topSpace()}px` }} />
              </Show>
              <For each={items()}>
                {(item) => {
                  const row = () => rows()[item.index];
                  return (
                    <Show when={row()}>
                      <TableRow class="h-7 text-xs" data-row>
                        <CutCell value={row().original.scope} />
                        <CutCell value={row().original.name} class="font-mono" />
                        <CutCell
                          value={row().original.status}
                          class={statusColour(row().original.status)}
                        />
                        <CutCell value={row().original.description} />
                      </TableRow>
                    </Show>
                  );
                }}
              </For>
              <Show when={bottomSpace() > 0}>
                <tr data-spacer="bottom" style={{ height: `${bottomSpace()}px` }} />
              </Show>
            </Show>
          </TableBody>
        </table>
      </div>
    </div>
  );
}
