import { describe, expect, it } from "vitest";
import { changedFolderKey, watchArgs } from "./folderChanges";
import { entryKey } from "./treeState";

describe("folder changes", () => {
  it("names a changed folder by the same key as its tree entry", () => {
    const plain = { name: "src", path: "/p/src", is_dir: true };
    const odd = { name: "d\ufffd", path: "/p/d\ufffd", is_dir: true, path_base64: "L3AvZP8=" };
    expect(changedFolderKey({ path: "/p/src" })).toBe(entryKey(plain));
    expect(changedFolderKey({ path: "/p/d\ufffd", path_base64: "L3AvZP8=" })).toBe(entryKey(odd));
  });

  it("asks to watch folders by text, and those that are not UTF-8 by their bytes", () => {
    expect(
      watchArgs([
        { name: "", path: "/p", is_dir: true },
        { name: "d\ufffd", path: "/p/d\ufffd", is_dir: true, path_base64: "L3AvZP8=" },
        { name: "src", path: "/p/src", is_dir: true },
      ]),
    ).toEqual({ paths: ["/p", "/p/src"], pathsBase64: ["L3AvZP8="] });
    expect(watchArgs([])).toEqual({ paths: [], pathsBase64: [] });
  });
});
