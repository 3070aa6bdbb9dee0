import { fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { ServicesTable } from "../../src/services/ServicesTable";
import { manyServices } from "../fixtures/report";

const unit = (name, status = "running", scope = "system") => ({
  name,
  status,
  description: `${name} job`,
  scope,
});

function show(units) {
  render(() => <ServicesTable units={units} />);
}

const names = () =>
  [...document.querySelectorAll("tr[data-row]")].map((r) => r.children[1].textContent);
const rowsOf = (column) =>
  [...document.querySelectorAll("tr[data-row]")].map((r) => r.children[column].textContent);
const count = () => screen.getByTestId("services-count").textContent;
const header = (name) =>
  screen.getAllByRole("columnheader").find((h) => h.textContent.startsWith(name));
const marker = (name) => header(name).textContent.slice(name.length);
const click = (name, shiftKey = false) => fireEvent.click(header(name), { shiftKey });
const filter = (text) => {
  const input = screen.getByPlaceholderText("Filter services...");
  input.value = text;
  fireEvent.input(input);
};

describe("scope and name filter", () => {
  const units = [
    unit("com.apple.Finder"),
    unit("com.a b.job"),
    unit("com.ab.job", "stopped", "user"),
  ];

  it("counts the shown rows against the whole list", () => {
    show(units);
    expect(count()).toBe("Showing 3 of 3 services");
    fireEvent.click(screen.getByRole("button", { name: "System" }));
    expect(count()).toBe("Showing 2 of 3 services");
    expect(screen.getByRole("button", { name: "System" }).dataset.variant).toBe("default");
    expect(screen.getByRole("button", { name: "All" }).dataset.variant).toBe("outline");
    filter("finder");
    expect(count()).toBe("Showing 1 of 3 services");
  });

  it("shows the empty row for scope user when every unit is a system unit", () => {
    show(manyServices(5));
    fireEvent.click(screen.getByRole("button", { name: "User" }));
    expect(count()).toBe("Showing 0 of 5 services");
    expect(screen.getByText("No services match the filter.").getAttribute("colspan")).toBe("4");
  });

  it.each([
    ["FINDER", ["com.apple.Finder"]],
    [" b", ["com.a b.job"]],
    ["AB.", ["com.ab.job"]],
    ["*", []],
    ["", ["com.apple.Finder", "com.a b.job", "com.ab.job"]],
  ])("filter %j keeps %j", (text, expected) => {
    show(units);
    filter("something");
    filter(text);
    expect(names()).toEqual(expected);
    expect(screen.getByPlaceholderText("Filter services...").value).toBe(text);
  });

  it("keeps the filter and sort when the scope changes", () => {
    show(units);
    filter("job");
    click("Name");
    fireEvent.click(screen.getByRole("button", { name: "User" }));
    fireEvent.click(screen.getByRole("button", { name: "All" }));
    expect(names()).toEqual(["com.a b.job", "com.ab.job"]);
    expect(marker("Name")).toBe(" ^");
  });
});

describe("sorting", () => {
  it("cycles a column through ascending, descending and unsorted on plain clicks", () => {
    show([unit("b"), unit("c"), unit("a")]);
    click("Name");
    expect([marker("Name"), names()]).toEqual([" ^", ["a", "b", "c"]]);
    click("Name");
    expect([marker("Name"), names()]).toEqual([" v", ["c", "b", "a"]]);
    click("Name");
    expect([marker("Name"), names()]).toEqual(["", ["b", "c", "a"]]);
  });

  const pairs = () => [unit("b", "x"), unit("a", "z"), unit("a", "y")];
  const rows = () => names().map((n, i) => `${n}/${rowsOf(2)[i]}`);

  function shiftSortNameThenStatus() {
    show(pairs());
    click("Name", true);
    click("Status", true);
    expect(rows()).toEqual(["a/y", "a/z", "b/x"]);
    expect([marker("Name"), marker("Status")]).toEqual([" ^", " ^"]);
  }

  it("sorts by a second key on shift-click", shiftSortNameThenStatus);

  it("makes a plain click on an earlier key its only key, in its next direction", () => {
    shiftSortNameThenStatus();
    click("Name");
    expect(rows()).toEqual(["b/x", "a/z", "a/y"]);
    expect([marker("Name"), marker("Status")]).toEqual([" v", ""]);
  });

  it("turns the last key in place on a plain click", () => {
    shiftSortNameThenStatus();
    click("Status");
    expect(rows()).toEqual(["a/z", "a/y", "b/x"]);
    expect([marker("Name"), marker("Status")]).toEqual([" ^", " v"]);
  });

  it("turns and then drops a key in place on shift-clicks", () => {
    shiftSortNameThenStatus();
    click("Name", true);
    expect([marker("Name"), marker("Status")]).toEqual([" v", " ^"]);
    click("Name", true);
    expect([marker("Name"), marker("Status")]).toEqual(["", " ^"]);
    expect(rows()).toEqual(["b/x", "a/y", "a/z"]);
  });

  it("replaces the keys with an unsorted column on a plain click, ascending", () => {
    shiftSortNameThenStatus();
    click("Scope");
    expect([marker("Scope"), marker("Name"), marker("Status")]).toEqual([" ^", "", ""]);
    expect(rows()).toEqual(["b/x", "a/z", "a/y"]);
  });

  // The comparison is chosen from the rows after the first ten.
  const fillers = (names) => names.map((n) => unit(n));
  it.each([
    [
      "natural when a later row holds a digit",
      [
        unit("svc10"),
        unit("svc2"),
        ...fillers(["x", "y", "z", "w", "v", "u", "t", "s"]),
        unit("q1"),
      ],
      ["q1", "s", "svc2", "svc10"],
    ],
    [
      "text when no later row holds a digit",
      [
        unit("svc10"),
        unit("svc2"),
        ...fillers(["x", "y", "z", "w", "v", "u", "t", "s"]),
        unit("q"),
      ],
      ["q", "s", "svc10", "svc2"],
    ],
    ["plain with ten rows or fewer", [unit("b"), unit("B"), unit("a")], ["B", "a", "b"]],
    [
      "text ignores case",
      [unit("b"), unit("B1"), unit("a"), ...fillers(["m", "n", "o", "p", "r", "s", "t", "C"])],
      ["a", "b", "B1", "C"],
    ],
  ])("uses the %s", (_, units, firstNames) => {
    show(units);
    click("Name");
    expect(names().slice(0, firstNames.length)).toEqual(firstNames);
  });

  it("starts descending when no row is shown", () => {
    show([unit("a")]);
    filter("zzz");
    click("Name");
    expect(marker("Name")).toBe(" v");
  });

  it("keeps report order among equal rows", () => {
    show([unit("b", "same"), unit("a", "same"), unit("c", "same")]);
    click("Status");
    expect(names()).toEqual(["b", "a", "c"]);
  });
});

describe("rows", () => {
  it.each([
    ["failed", "text-error-foreground"],
    ["error", "text-error-foreground"],
    ["running", "text-success-foreground"],
    ["active", "text-success-foreground"],
    ["stopped", null],
  ])("colours the status %s", (status, colour) => {
    show([unit("job", status)]);
    const classes = document.querySelector("tr[data-row]").children[2].className;
    expect(classes.match(/text-(error|success)-foreground/)?.[0] ?? null).toBe(colour);
  });

  it("sets the header widths", () => {
    show([unit("job")]);
    expect(screen.getAllByRole("columnheader").map((h) => h.style.width)).toEqual([
      "60px",
      "280px",
      "80px",
      "150px",
    ]);
  });

  const spacer = (which) =>
    document.querySelector(`tr[data-spacer=${which}]`)?.style.height ?? null;

  it("builds only the visible rows and the overscan, with spacers for the rest", async () => {
    show(manyServices(2000));
    // 384px show rows 0..13; twenty more follow, none can precede.
    expect(names()).toHaveLength(34);
    expect(spacer("top")).toBeNull();
    expect(spacer("bottom")).toBe(`${(2000 - 34) * 28}px`);

    const box = screen.getByTestId("services-scroll");
    box.scrollTop = 500 * 28;
    fireEvent.scroll(box);
    await waitFor(() => expect(names()[0]).toBe("com.example.job480"));
    expect(names()).toHaveLength(20 + 14 + 20);
    expect(spacer("top")).toBe(`${480 * 28}px`);
    expect(spacer("bottom")).toBe(`${(2000 - 534) * 28}px`);
  });

  it("recomputes the window when the filter changes the row count", async () => {
    show(manyServices(2000));
    filter("job19");
    expect(count()).toBe("Showing 111 of 2000 services");
    expect(names()).toHaveLength(34);
    filter("job1999");
    expect(names()).toEqual(["com.example.job1999"]);
    expect([spacer("top"), spacer("bottom")]).toEqual([null, null]);
  });
});
