// Reads a file window's content through the core: text for text files, a data URL for PDFs, and
// for videos and images a URL on the core's media server, which serves the file from disk in
// ranges: measured, an image shows sooner that way than through a base64 copy of it.
import type { FileKind, Invoke } from "../workspace/types";
import type { LoadStatus } from "./highlightDecision";
import { loadErrorText, MISSING_PATH, UNSUPPORTED_TYPE } from "./loadErrorText";
import { fromWholeLines, readFilePart, tailNotice, TAIL_BYTES, type FilePlace } from "./filePart";
import { looksLikeText, SNIFF_BYTES } from "./sniffText";

export const TEXT_READ_LIMIT = 2000000;
export const MEDIA_READ_LIMIT = 25000000;

export interface FileContent {
  status: LoadStatus;
  text: string;
  dataUrl: string;
  error: string;
  /** Set when the read found the kind itself: a file of unknown kind that turned out to be text. */
  kind?: FileKind;
  /** Set when only a part of the file is shown, saying which. */
  notice?: string;
  /** A video's or image's address on the media server, and the token that keeps it served (see releaseFile). */
  media?: MediaUrl;
}

export interface MediaUrl {
  url: string;
  token: string;
}

export const LOADING: FileContent = { status: "loading", text: "", dataUrl: "", error: "" };

const failed = (error: string): FileContent => ({ ...LOADING, status: "error", error });

const TOO_LARGE = /^File too large to preview/;

const ready = (text: string, extra: Partial<FileContent> = {}): FileContent => ({ ...LOADING, status: "ready", text, ...extra });

/** A text file too large to show whole shows its end, so that a growing log can be followed. */
async function loadTail(invoke: Invoke, where: FilePlace): Promise<FileContent> {
  const tail = await readFilePart(invoke, where, TAIL_BYTES, "end");
  return ready(fromWholeLines(tail), { notice: tailNotice(tail.size) });
}

async function loadText(invoke: Invoke, where: FilePlace): Promise<FileContent> {
  try {
    return ready((await invoke("read_file_text", { ...where, maxBytes: TEXT_READ_LIMIT })) as string);
  } catch (failure) {
    if (!TOO_LARGE.test(loadErrorText(failure))) throw failure;
    return loadTail(invoke, where);
  }
}

/**
 * A file of unknown kind: its first bytes are read once, and if they are text the file is
 * shown as text (read again, as any text file, only when those bytes were not all of it).
 */
async function loadUnknown(invoke: Invoke, where: FilePlace): Promise<FileContent> {
  const head = await readFilePart(invoke, where, SNIFF_BYTES, "start");
  if (!looksLikeText(head)) return failed(UNSUPPORTED_TYPE);
  if (head.size <= SNIFF_BYTES) return ready(head.text, { kind: "text" });
  return { ...(await loadText(invoke, where)), kind: "text" };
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
    if (kind === "text") return await loadText(invoke, where);
    if (kind === "video" || kind === "image") {
      // Any size: the web view reads what it needs from disk, never a copy of the whole file.
      return ready("", { media: (await invoke("open_media_url", { ...where })) as MediaUrl });
    }
    if (kind === "pdf") {
      const base64 = (await invoke("read_file_base64", { ...where, maxBytes: MEDIA_READ_LIMIT })) as string;
      return { ...LOADING, status: "ready", dataUrl: `data:${mime || "application/octet-stream"};base64,${base64}` };
    }
    return await loadUnknown(invoke, where);
  } catch (failure) {
    return failed(loadErrorText(failure));
  }
}

/** Lets go of what a load holds in the core: a video's or image's URL stops being served. Never rejects. */
export function releaseFile(invoke: Invoke, content: FileContent): void {
  if (!content.media) return;
  invoke("close_media_url", { token: content.media.token }).catch(() => {});
}
