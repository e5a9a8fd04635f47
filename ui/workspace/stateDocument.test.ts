import { describe, expect, it } from "vitest";
import { buildStateDocument, parseStoredLayout } from "./stateDocument";
import type { WorkspaceState } from "./types";

const fixture: WorkspaceState = {
  view: { x: -12.5, y: 40, scale: 1.25 },
  activeId: "win-b",
  projectPath: "/home/ana/proj",
  expandedFolders: [],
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

  it("keeps open folders after the windows, and a file's exact bytes after its other members", () => {
    const file = { ...fixture.windows[2], path: "/p/bad_\ufffd.txt", pathBase64: "L3AvYmFkX/8udHh0" } as WorkspaceState["windows"][number];
    const text = buildStateDocument({ ...fixture, windows: [file], expandedFolders: ["/p/src", "bytes:L3AvZP8="] }, 1);
    expect(text.endsWith(
      '"windows":[{"type":"file","name":"logo.png","path":"/p/bad_\ufffd.txt","x":200,"y":210,"width":520,"height":360,"z":12,' +
        '"pathBase64":"L3AvYmFkX/8udHh0"}],"expandedFolders":["/p/src","bytes:L3AvZP8="]}',
    )).toBe(true);
    expect(parseStoredLayout(text)?.expandedFolders).toEqual(["/p/src", "bytes:L3AvZP8="]);
  });

  it("keeps a Changes window's place and size only", () => {
    const changes = { id: "win-d", type: "changes", name: "Changes", x: 1, y: 2, width: 760, height: 460, z: 9 } as const;
    const text = buildStateDocument({ ...fixture, windows: [changes], activeId: "win-d" }, 1);
    expect(text).toContain('"activeIndex":0,"windows":[{"type":"changes","name":"Changes","x":1,"y":2,"width":760,"height":460,"z":9}]');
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

  it.each([
    ["a layout saved before folders were kept", '{"windows":[]}', []],
    ["folders that are not a list", '{"windows":[],"expandedFolders":"/p/src"}', []],
    ["entries that are not names", '{"windows":[],"expandedFolders":["/p/a",3,null,"",{"x":1},"/p/b"]}', ["/p/a", "/p/b"]],
  ])("reads open folders from %s", (_, text, expected) => {
    expect(parseStoredLayout(text)?.expandedFolders).toEqual(expected);
  });

  it("throws on text that is not JSON", () => {
    expect(() => parseStoredLayout("{not json")).toThrow();
  });
});
