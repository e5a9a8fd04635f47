import { describe, expect, it, vi } from "vitest";
import { createFileWatch, FILE_CHANGED_EVENT, type WatchedFile } from "./fileWatch";

function setup() {
  const invoke = vi.fn(async (_cmd: string, _args?: Record<string, unknown>) => undefined as unknown);
  let handler: ((event: { payload: WatchedFile }) => void) | null = null;
  const listen = vi.fn(async (event: string, h: (event: { payload: WatchedFile }) => void) => {
    expect(event).toBe(FILE_CHANGED_EVENT);
    handler = h;
    return () => {};
  });
  const watch = createFileWatch(invoke, listen);
  const tell = (file: WatchedFile) => handler?.({ payload: file });
  const lastAsked = () => invoke.mock.calls.at(-1);
  return { invoke, listen, watch, tell, lastAsked };
}

describe("createFileWatch", () => {
  it("asks the core for the whole set of followed files as it grows and shrinks", () => {
    const { watch, lastAsked, invoke } = setup();
    const stopA = watch.follow({ path: "/p/a.txt" }, () => {});
    expect(lastAsked()).toEqual(["watch_files", { paths: ["/p/a.txt"], pathsBase64: [] }]);
    const stopOdd = watch.follow({ path: "/p/\uFFFD", path_base64: "L3Av/w==" }, () => {});
    expect(lastAsked()).toEqual(["watch_files", { paths: ["/p/a.txt"], pathsBase64: ["L3Av/w=="] }]);
    stopA();
    expect(lastAsked()).toEqual(["watch_files", { paths: [], pathsBase64: ["L3Av/w=="] }]);
    stopOdd();
    expect(lastAsked()).toEqual(["watch_files", { paths: [], pathsBase64: [] }]);
    expect(invoke).toHaveBeenCalledTimes(4);
  });

  it("tells every viewer of the changed file, and only them, until each stops", () => {
    const { watch, tell, invoke, listen } = setup();
    const first = vi.fn();
    const second = vi.fn();
    const other = vi.fn();
    const stopFirst = watch.follow({ path: "/p/a.txt" }, first);
    watch.follow({ path: "/p/a.txt" }, second);
    watch.follow({ path: "/p/b.txt" }, other);
    expect(invoke).toHaveBeenCalledTimes(2); // a second viewer of a file asks nothing new
    expect(listen).toHaveBeenCalledTimes(1);

    tell({ path: "/p/a.txt" });
    expect([first.mock.calls.length, second.mock.calls.length, other.mock.calls.length]).toEqual([1, 1, 0]);
    stopFirst();
    stopFirst(); // stopping twice changes nothing
    expect(invoke).toHaveBeenCalledTimes(2); // the file still has a viewer
    tell({ path: "/p/a.txt" });
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 2]);
  });

  it("matches a file named by bytes that are not UTF-8 by those bytes, not by its shown name", () => {
    const { watch, tell } = setup();
    const odd = vi.fn();
    const plain = vi.fn();
    watch.follow({ path: "/p/\uFFFD", path_base64: "L3Av/w==" }, odd);
    watch.follow({ path: "/p/\uFFFD" }, plain);
    tell({ path: "/p/\uFFFD", path_base64: "L3Av/w==" });
    expect([odd.mock.calls.length, plain.mock.calls.length]).toEqual([1, 0]);
  });
});
