import { describe, expect, it } from "vitest";
import { buildStateDocument, parseStoredLayout } from "./stateDocument";
import type { WorkspaceState } from "./types";

const fixture: WorkspaceState = {
  view: { x: -12.5, y: 40, scale: 1.25 },
  activeId: "win-b",
  projectPath: "/home/ana/proj",
  windows: [
    {
      id: "win-a",
      type: "terminal",
      sessionId: "sess-a",
      name: "term-1",
      x: 160,
      y: 0,
      width: 520,
      height: 320,
      z: 11,
      terminalKind: "claude",
      resumeSessionId: "c-42",
    },
    { id: "win-b", type: "terminal", sessionId: "sess-b", name: "build", x: 1.5, y: -3, width: 600, height: 300, z: 14 },
    {
      id: "win-c",
      type: "file",
      name: "logo.png",
      path: "/home/ana/proj/logo.png",
      fileKind: "image",
      fileMime: "image/png",
      x: 200,
      y: 210,
      width: 520,
      height: 360,
      z: 12,
    },
  ],
};

describe("buildStateDocument", () => {
  it("writes compact JSON with fixed key orders and without ids, session ids or file kinds", () => {
    expect(buildStateDocument(fixture, 1700000000123)).toBe(
      '{"version":1,"projectPath":"/home/ana/proj","lastUsed":1700000000123,' +
        '"transform":{"x":-12.5,"y":40,"scale":1.25},"activeId":"win-b","activeIndex":1,"windows":[' +
        '{"type":"terminal","name":"term-1","x":160,"y":0,"width":520,"height":320,"z":11,"terminalKind":"claude","resumeSessionId":"c-42"},' +
        '{"type":"terminal","name":"build","x":1.5,"y":-3,"width":600,"height":300,"z":14},' +
        '{"type":"file","name":"logo.png","path":"/home/ana/proj/logo.png","x":200,"y":210,"width":520,"height":360,"z":12}]}',
    );
  });

  it("writes a null active id and an empty window list", () => {
    const empty: WorkspaceState = { ...fixture, windows: [], activeId: null };
    expect(JSON.parse(buildStateDocument(empty, 5))).toMatchObject({ activeId: null, activeIndex: null, windows: [] });
  });

  it("writes no active place for an active id that names no window", () => {
    expect(JSON.parse(buildStateDocument({ ...fixture, activeId: "gone" }, 5)).activeIndex).toBeNull();
  });
});

describe("parseStoredLayout", () => {
  it.each([
    ["null", "null"],
    ["an object without windows", '{"version":1}'],
    ["windows that are not an array", '{"windows":{}}'],
    ["an array", "[1,2]"],
  ])("gives nothing for %s", (_, text) => {
    expect(parseStoredLayout(text)).toBeNull();
  });

  it.each([
    ["a place in the list", 2, 2],
    ["the first place", 0, 0],
    ["no place", undefined, null],
    ["null", null, null],
    ["a negative number", -1, null],
    ["a fraction", 1.5, null],
    ["text", "1", null],
  ])("reads the active window's place from %s", (_, activeIndex, expected) => {
    expect(parseStoredLayout(JSON.stringify({ windows: [], activeIndex }))?.activeIndex).toBe(expected);
  });

  it("throws on text that is not JSON", () => {
    expect(() => parseStoredLayout("{not json")).toThrow();
  });
});
