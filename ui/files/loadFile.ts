// Reads a file window's content through the core: text for text files, a data URL for media.
import type { FileKind, Invoke } from "../workspace/types";
import type { LoadStatus } from "./highlightDecision";
import { loadErrorText, MISSING_PATH, UNSUPPORTED_TYPE } from "./loadErrorText";
import { isWholeFile, looksLikeText, SNIFF_BYTES } from "./sniffText";

export const TEXT_READ_LIMIT = 2000000;
export const MEDIA_READ_LIMIT = 25000000;

export interface FileContent {
  status: LoadStatus;
  text: string;
  dataUrl: string;
  error: string;
  /** Set when the read found the kind itself: a file of unknown kind that turned out to be text. */
  kind?: FileKind;
}

export const LOADING: FileContent = { status: "loading", text: "", dataUrl: "", error: "" };

const failed = (error: string): FileContent => ({ ...LOADING, status: "error", error });

const TOO_LARGE = /^File too large to preview/;

/** The file as the core is told it: its exact bytes as well when they are not UTF-8. */
interface FilePlace {
  path: string;
  pathBase64?: string;
}

/**
 * A file of unknown kind: its first bytes are read once, and if they are text the file is
 * shown as text (read again only when those bytes were not all of it).
 */
async function loadUnknown(invoke: Invoke, where: FilePlace): Promise<FileContent> {
  let head: string;
  try {
    head = (await invoke("read_file_text", { ...where, maxBytes: SNIFF_BYTES })) as string;
  } catch (failure) {
    // Bigger than the sniff: nothing tells it from binary.
    const text = loadErrorText(failure);
    return failed(TOO_LARGE.test(text) ? UNSUPPORTED_TYPE : text);
  }
  if (!looksLikeText(head)) return failed(UNSUPPORTED_TYPE);
  const text = isWholeFile(head)
    ? head
    : ((await invoke("read_file_text", { ...where, maxBytes: TEXT_READ_LIMIT })) as string);
  return { ...LOADING, status: "ready", text, kind: "text" };
}

/** One read of the file, settled as a ready or error state; never rejects. */
export async function loadFile(
  invoke: Invoke,
  path: string | undefined,
  kind: FileKind,
  mime: string | undefined,
  pathBase64?: string,
): Promise<FileContent> {
  if (!path) return failed(MISSING_PATH);
  const where: FilePlace = pathBase64 === undefined ? { path } : { path, pathBase64 };
  try {
    if (kind === "text") {
      const text = (await invoke("read_file_text", { ...where, maxBytes: TEXT_READ_LIMIT })) as string;
      return { ...LOADING, status: "ready", text };
    }
    if (kind === "image" || kind === "pdf" || kind === "video") {
      const base64 = (await invoke("read_file_base64", { ...where, maxBytes: MEDIA_READ_LIMIT })) as string;
      return { ...LOADING, status: "ready", dataUrl: `data:${mime || "application/octet-stream"};base64,${base64}` };
    }
    return await loadUnknown(invoke, where);
  } catch (failure) {
    return failed(loadErrorText(failure));
  }
}
