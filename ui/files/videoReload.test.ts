import { describe, expect, it } from "vitest";
import type { FileKind } from "../workspace/types";
import { LOADING, type FileContent } from "./loadFile";
import { VIDEO_FAILED } from "./loadErrorText";
import { afterReload } from "./videoReload";

const playing: FileContent = { ...LOADING, status: "ready", media: { url: "http://127.0.0.1:4100/t1", token: "t1" } };
const gone: FileContent = { ...LOADING, status: "error", error: "No such file or directory (os error 2)" };
const again: FileContent = { ...playing, media: { url: "http://127.0.0.1:4100/t2", token: "t2" } };
const text: FileContent = { ...LOADING, status: "ready", text: "hello" };

describe("afterReload", () => {
  it("says a video stopped when its file can no longer be read", () => {
    expect(afterReload("video", playing, gone)).toEqual({ ...gone, error: VIDEO_FAILED });
  });

  it.each<[string, FileKind, FileContent | null, FileContent]>([
    ["a first read of a video keeps its reason", "video", null, gone],
    ["a video that had not loaded keeps its reason", "video", gone, gone],
    ["a video read again keeps its new URL", "video", playing, again],
    ["a text file keeps its reason", "text", text, gone],
  ])("%s", (_name, kind, shown, next) => {
    expect(afterReload(kind, shown, next)).toBe(next);
  });
});
