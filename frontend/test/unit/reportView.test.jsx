import { fireEvent, render, screen, within } from "@solidjs/testing-library";
import { describe, expect, it, vi } from "vitest";
import { ReportView } from "../../src/report/ReportView";
import { sampleReport } from "../fixtures/report";

function show(report, tab) {
  render(() => <ReportView report={report} />);
  if (tab) openTab(tab);
}

function openTab(name) {
  const trigger = screen.getAllByRole("tab").find((t) => t.textContent.startsWith(name));
  fireEvent.click(trigger);
}

const tabLabels = () => screen.getAllByRole("tab").map((t) => t.textContent);
const panel = () => screen.getByRole("tabpanel");
const failedCount = () =>
  screen.getByText((_, el) => el.tagName === "SPAN" && /^Failed: \d+$/.test(el.textContent))
    .lastChild;

function report(change) {
  const r = sampleReport();
  change(r);
  return r;
}

describe("tab row", () => {
  it("lists the sections in order with the counts on Services and Warnings", () => {
    show(sampleReport());
    expect(tabLabels().slice(0, 9)).toEqual([
      "System",
      "Hardware",
      "Network",
      "Video",
      "Services2",
      "VPN",
      "Security",
      "Printing",
      "Warnings2",
    ]);
    expect(screen.getByText("System Information")).toBeTruthy();
  });

  it("has no Services badge and no Warnings tab when nothing failed", () => {
    show(
      report((r) => {
        r.services.failed_units = [];
        r.services.failed_count = 0;
        r.errors = [];
      }),
      "Services",
    );
    expect(tabLabels()).toEqual([
      "System",
      "Hardware",
      "Network",
      "Video",
      "Services",
      "VPN",
      "Security",
      "Printing",
    ]);
    expect(failedCount().className).toContain("text-foreground");
    expect(screen.queryByText("Failed Services")).toBeNull();
  });

  it("lists each collection warning", () => {
    show(sampleReport(), "Warnings");
    expect(within(panel()).getByText("Collection Warnings")).toBeTruthy();
    const badge = within(panel()).getByText("video").closest("[data-variant]");
    expect(badge.dataset.variant).toBe("warning");
    expect(within(panel()).getByText("lpstat: no scheduler")).toBeTruthy();
  });
});

describe("System tab", () => {
  it.each([
    [true, 93784, "1d 2h 3m", " (elevated)"],
    [false, 59, "0m", " (standard user)"],
  ])("privileged %s, uptime %i", (privileged, uptime, text, suffix) => {
    show(
      report((r) => {
        r.privileged = privileged;
        r.system.uptime_secs = uptime;
      }),
    );
    expect(screen.getByText(text)).toBeTruthy();
    expect(screen.getByText(/^Collected at:/).textContent).toBe(
      `Collected at: 2026-12-17T20:00:00.123456Z${suffix}`,
    );
  });
});

describe("Hardware tab", () => {
  it("writes numbers in their shortest form and null sizes as nothing", () => {
    show(sampleReport(), "Hardware");
    expect(screen.getByText("8 / 8")).toBeTruthy();
    expect(screen.getByText("3490 MHz")).toBeTruthy();
    expect(screen.getByText("512 / 2048 MB")).toBeTruthy();
    const cells = screen.getByText("disk3s1").closest("tr").querySelectorAll("td");
    expect([...cells].slice(3).map((c) => c.textContent)).toEqual(["500 GB", "212.5 GB", " GB"]);
    expect(screen.getByText("PCI Devices (1)")).toBeTruthy();
    expect(screen.getByText("106b:1234").closest("tr").lastChild.textContent).toBe("-");
    expect(screen.getByText("USB Devices (1)")).toBeTruthy();
  });

  it("leaves out the cards of empty lists", () => {
    show(
      report((r) => {
        r.hardware.disks = [];
        r.hardware.pci_devices = [];
        r.hardware.usb_devices = [];
      }),
      "Hardware",
    );
    expect(screen.queryByText("Disks")).toBeNull();
    expect(screen.queryByText(/PCI Devices/)).toBeNull();
    expect(screen.queryByText(/USB Devices/)).toBeNull();
  });
});

describe("Network tab", () => {
  it("shows a known gateway with the campus warning", () => {
    show(sampleReport(), "Network");
    expect(screen.getByText("192.168.1.1", { selector: "div.py-1 span" })).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "IPv6" }));
    expect(screen.getByText("fe80::abcd")).toBeTruthy();
    expect(screen.getByText("Campus unsupported").dataset.variant).toBe("warning");
    expect(screen.getByText("Gateway Ping").closest("[data-variant]").dataset.variant).toBe(
      "error",
    );
  });

  it("shows unknown gateways and pings as such", () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    show(
      report((r) => {
        r.network.default_gateway = null;
        r.network.default_gateway_v6 = null;
        r.network.connectivity.can_ping_gateway_v4 = null;
        r.network.connectivity.can_ping_gateway_v6 = null;
      }),
      "Network",
    );
    const v4 = screen.getByText(/Gateway Ping/).closest("[data-variant]");
    expect([v4.dataset.variant, v4.textContent]).toEqual([
      "secondary",
      "Gateway Ping: Not available",
    ]);
    expect(screen.getByText("None")).toBeTruthy();
    fireEvent.click(screen.getByRole("tab", { name: "IPv6" }));
    const v6 = screen.getByText(/Gateway Ping/).closest("[data-variant]");
    expect([v6.dataset.variant, v6.textContent]).toEqual([
      "secondary",
      "Gateway Ping: No IPv6 gateway",
    ]);
    fireEvent.click(screen.getByText("None"));
    expect(writeText).toHaveBeenCalledWith("None");
    expect(screen.queryByText("Campus unsupported")).toBeNull();
  });

  it("starts the inner tabs on IPv4 again after leaving the tab", () => {
    show(sampleReport(), "Network");
    fireEvent.click(screen.getByRole("tab", { name: "IPv6" }));
    openTab("Video");
    openTab("Network");
    expect(screen.getByRole("tab", { name: "IPv4" }).getAttribute("aria-selected")).toBe("true");
  });

  it("lists resolvers with repeats, and says when there are none", () => {
    show(
      report((r) => (r.network.dns_resolvers = ["1.1.1.1", "1.1.1.1"])),
      "Network",
    );
    expect(screen.getAllByText("1.1.1.1")).toHaveLength(2);
    expect(screen.getByText("Search Domains")).toBeTruthy();
  });

  it("shows None found and no search domains for empty lists", () => {
    show(
      report((r) => {
        r.network.dns_resolvers = [];
        r.network.dns_search_domains = [];
      }),
      "Network",
    );
    expect(screen.getByText("None found")).toBeTruthy();
    expect(screen.queryByText("Search Domains")).toBeNull();
  });

  it.each([
    [{ signal_dbm: -61, ssid: "Office" }, "-61 dBm", "Office"],
    [{ signal_dbm: null, ssid: null }, "-", "Not connected"],
  ])("shows WiFi %j", (wifi, signal, ssid) => {
    show(
      report((r) => Object.assign(r.network.wifi, wifi)),
      "Network",
    );
    const row = (label) => screen.getByText(label).parentElement.lastChild.textContent;
    expect(row("Signal")).toBe(signal);
    expect(row("SSID")).toBe(ssid);
  });

  it("has no WiFi card without WiFi", () => {
    show(
      report((r) => (r.network.wifi = null)),
      "Network",
    );
    expect(screen.queryByText("WiFi", { selector: "h3" })).toBeNull();
  });

  it("describes each interface", () => {
    show(sampleReport(), "Network");
    const cells = (name) => [
      ...screen.getByText(name, { selector: "td span" }).closest("tr").querySelectorAll("td"),
    ];
    const en0 = cells("en0");
    expect(en0[1].firstChild.dataset.variant).toBe("success");
    expect(en0[4].textContent).toBe("fe80::1v6");
    expect(en0[5].textContent).toBe("WiFi");
    const lo0 = cells("lo0");
    expect(lo0[1].firstChild.dataset.variant).toBe("secondary");
    expect(lo0.slice(2, 5).map((c) => c.textContent)).toEqual(["-", "-", "-"]);
    expect(lo0[5].textContent).toBe("Loopback");
  });
});

describe("Video tab", () => {
  it.each([
    [[], "-"],
    [["Metal 3", "Retina"], "Metal 3, Retina"],
  ])("joins driver info %j", (info, text) => {
    show(
      report((r) => (r.video.gpus[0].driver_info = info)),
      "Video",
    );
    expect(screen.getByText("Driver Info").parentElement.lastChild.textContent).toBe(text);
    expect(screen.getByText("Driver").parentElement.lastChild.textContent).toBe("None");
  });

  it("says when there is no GPU", () => {
    show(
      report((r) => (r.video.gpus = [])),
      "Video",
    );
    expect(screen.getByText("No GPUs detected")).toBeTruthy();
  });
});

describe("Services tab", () => {
  it("opens failed units by name, together, and keeps them open across tabs", () => {
    const unit = (logs) => ({
      name: "com.x.dup",
      status: "failed",
      description: "d",
      logs,
      scope: "system",
    });
    show(
      report((r) => (r.services.failed_units = [unit("first log"), unit("")])),
      "Services",
    );
    expect(failedCount().className).toContain("text-error-foreground");
    const cards = () => screen.getAllByTestId("failed-unit");
    expect(cards().map((c) => c.textContent.slice(0, 3))).toEqual(["[+]", "[+]"]);
    fireEvent.click(within(cards()[1]).getByText("com.x.dup"));
    expect(cards().map((c) => c.textContent.slice(0, 3))).toEqual(["[-]", "[-]"]);
    expect(cards().map((c) => c.querySelector("pre")?.textContent)).toEqual(["first log", ""]);
    openTab("VPN");
    openTab("Services");
    expect(cards().map((c) => c.textContent.slice(0, 3))).toEqual(["[-]", "[-]"]);
    fireEvent.click(within(cards()[0]).getByText("[-]"));
    expect(cards().map((c) => c.querySelector("pre"))).toEqual([null, null]);
  });

  it("shows a failed unit's whole description in its tooltip and in the opened card", () => {
    const description = `Backs up the user folders ${"and more ".repeat(30)}`.trim();
    show(
      report((r) => (r.services.failed_units[0].description = description)),
      "Services",
    );
    const card = screen.getAllByTestId("failed-unit")[0];
    const cut = within(card).getByText(description);
    expect(cut.className).toContain("truncate");
    expect(cut.title).toBe(description);
    expect(within(card).queryByTestId("failed-unit-description")).toBeNull();
    fireEvent.click(within(card).getByText("[+]"));
    expect(within(card).getByTestId("failed-unit-description").textContent).toBe(description);
  });

  it("starts the services table over after leaving the tab", () => {
    show(sampleReport(), "Services");
    const input = () => screen.getByPlaceholderText("Filter services...");
    input().value = "job1";
    fireEvent.input(input());
    fireEvent.click(screen.getByRole("button", { name: "User" }));
    fireEvent.click(screen.getAllByRole("columnheader")[1]);
    openTab("System");
    openTab("Services");
    expect(input().value).toBe("");
    expect(screen.getByTestId("services-count").textContent).toBe("Showing 12 of 12 services");
    expect(screen.getByRole("button", { name: "All" }).dataset.variant).toBe("default");
    expect(screen.getAllByRole("columnheader").map((h) => h.textContent)).toEqual([
      "Scope",
      "Name",
      "Status",
      "Description",
    ]);
  });
});

describe("VPN tab", () => {
  it("shows the blocks of non-empty lists only", () => {
    show(
      report((r) => (r.vpn.vpn_routes = [])),
      "VPN",
    );
    expect(screen.getByText("Installed").closest("[data-variant]").dataset.variant).toBe("success");
    expect(screen.getByText("Not Running").closest("[data-variant]").dataset.variant).toBe("error");
    expect(screen.getByText("Paths Found")).toBeTruthy();
    expect(screen.getByText("utun3")).toBeTruthy();
    expect(screen.queryByText("VPN Routes")).toBeNull();
  });
});

describe("Security tab", () => {
  it("shows both agents, with details only where there are any", () => {
    show(sampleReport(), "Security");
    const [ninja, duo] = screen.getAllByTestId("agent-card");
    expect(ninja.textContent).toContain("NinjaOne");
    expect(within(duo).getByText("Stopped")).toBeTruthy();
    expect(within(duo).getByText("Service: Unknown")).toBeTruthy();
    expect(within(duo).queryByText("Service Details")).toBeNull();
    expect(within(ninja).queryByText(/pid = 312/)).toBeNull();
    fireEvent.click(within(ninja).getByText("Service Details"));
    expect(within(ninja).getByText(/pid = 312/)).toBeTruthy();
  });
});

describe("Printing tab", () => {
  it("shows printers and the recent errors behind a disclosure", () => {
    show(
      report((r) => (r.printing.printers[0].uri = null)),
      "Printing",
    );
    const name = screen.getByText("Office_Laser", { selector: "td span" });
    const cells = [...name.closest("tr").querySelectorAll("td")];
    expect(cells.map((c) => c.textContent)).toEqual(["Office_Laser", "idle", "Yes", "-", "-"]);
    expect(screen.queryByText(/printer offline/)).toBeNull();
    fireEvent.click(screen.getByText("Recent Errors (2)"));
    expect(screen.getByText(/printer offline/).textContent).toBe(
      "E [01/Jan/2026] printer offline\nE [02/Jan/2026] job stuck",
    );
  });

  it("leaves out empty printer and error lists", () => {
    show(
      report((r) => {
        r.printing.printers = [];
        r.printing.recent_errors = [];
        r.printing.spooler_running = false;
      }),
      "Printing",
    );
    expect(screen.getByText("Spooler Not Running")).toBeTruthy();
    expect(screen.queryByText("Printers")).toBeNull();
    expect(screen.queryByText(/Recent Errors/)).toBeNull();
  });
});
