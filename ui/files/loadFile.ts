// Reads a file window's content through the core: text for text files, a data URL for media.
import type { FileKind, Invoke } from "../workspace/types";
import type { LoadStatus } from "./highlightDecision";
import { loadErrorText, MISSING_PATH, UNSUPPORTED_TYPE } from "./loadErrorText";

export const TEXT_READ_LIMIT = 2000000;
export const MEDIA_READ_LIMIT = 25000000;

export interface FileContent {
  status: LoadStatus;
  text: string;
  dataUrl: string;
  error: string;
}

export const LOADING: FileContent = { status: "loading", text: "", dataUrl: "", error: "" };

const failed = (error: string): FileContent => ({ ...LOADING, status: "error", error });

/** One read of the file, settled as a ready or error state; never rejects. */
export async function loadFile(
  invoke: Invoke,
  path: string | undefined,
  kind: FileKind,
  mime: string | undefined,
): Promise<FileContent> {
  if (!path) return failed(MISSING_PATH);
  try {
    if (kind === "text") {
      const text = (await invoke("read_file_text", { path, maxBytes: TEXT_READ_LIMIT })) as string;
      return { ...LOADING, status: "ready", text };
    }
    if (kind === "image" || kind === "pdf" || kind === "video") {
      const base64 = (await invoke("read_file_base64", { path, maxBytes: MEDIA_READ_LIMIT })) as string;
      return { ...LOADING, status: "ready", dataUrl: `data:${mime || "application/octet-stream"};base64,${base64}` };
    }
    return failed(UNSUPPORTED_TYPE);
  } catch (failure) {
    return failed(loadErrorText(failure));
  }
}
