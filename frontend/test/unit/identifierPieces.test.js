import { describe, expect, it } from "vitest";
import { identifierPieces, SEPARATORS } from "../../src/text/identifierPieces";

const pieces = (text, kind) => identifierPieces(text, SEPARATORS[kind]).map((p) => p.text);

describe("identifierPieces", () => {
  it.each([
    // A prefix length stays with the last group; a zone too.
    ["fd7a:115c:a1e0:ab12:4843:cd96:6258:b240/128", "ipv6",
      ["fd7a:", "115c:", "a1e0:", "ab12:", "4843:", "cd96:", "6258:", "b240/128"]],
    ["fe80::1%en0/64", "ipv6", ["fe80:", ":", "1%en0/64"]],
    ["0000:0000:0000:0000:0000:ffff:192.168.100.200/128", "ipv6",
      ["0000:", "0000:", "0000:", "0000:", "0000:", "ffff:", "192.168.100.200/128"]],
    ["100.101.102.103/32", "address", ["100.", "101.", "102.", "103/32"]],
    ["a4:83:e7:00:11:22", "address", ["a4:", "83:", "e7:", "00:", "11:", "22"]],
    ["HP_LaserJet_Pro_M404dn_3rd_Floor_East", "name",
      ["HP_", "LaserJet_", "Pro_", "M404dn_", "3rd_", "Floor_", "East"]],
    ["helpdesk-ws.corp.example.com", "name", ["helpdesk-", "ws.", "corp.", "example.", "com"]],
    ["ipp://host:631/p?a=b&c=d", "uri",
      ["ipp:", "/", "/", "host:", "631/", "p?", "a=", "b&", "c=", "d"]],
    ["/Volumes/Backup Drive", "path", ["/", "Volumes/", "Backup ", "Drive"]],
    ["LOWERLAYERDOWN", "name", ["LOWERLAYERDOWN"]],
  ])("cuts %s (%s) only after its separators", (text, kind, expected) => {
    expect(pieces(text, kind)).toEqual(expected);
    expect(pieces(text, kind).join("")).toBe(text);
  });

  it("marks a run longer than 32 characters with no separator, and only such a run", () => {
    const marked = (text) =>
      identifierPieces(text, SEPARATORS.name).filter((p) => p.long).map((p) => p.text);
    expect(marked(`a_${"x".repeat(32)}_b`)).toEqual([]);
    expect(marked(`a_${"x".repeat(33)}_b`)).toEqual([`${"x".repeat(33)}_`]);
    expect(marked(`lo ${"X".repeat(300)}`)).toEqual(["X".repeat(300)]);
  });
});
