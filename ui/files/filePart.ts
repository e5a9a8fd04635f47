// The start or the end of a file of any size, read through the core: for telling text from
// binary, and for showing the end of a log too large to show whole.
import type { Invoke } from "../workspace/types";

/** A file as the core is told it: its exact bytes as well when they are not UTF-8. */
export interface FilePlace {
  path: string;
  pathBase64?: string;
}

export interface FilePart {
  /** The part's text, cut at whole characters; bytes that were not UTF-8 became U+FFFD. */
  text: string;
  /** The whole file's size in bytes. */
  size: number;
  /** Where the part starts in the file. */
  offset: number;
  /** Whether the part's bytes were all valid UTF-8. */
  utf8: boolean;
}

export function readFilePart(invoke: Invoke, where: FilePlace, maxBytes: number, from: "start" | "end"): Promise<FilePart> {
  return invoke("read_file_part", { ...where, maxBytes, from }) as Promise<FilePart>;
}

/** How much of a text file too large to show whole is shown: its end. */
export const TAIL_BYTES = 2000000;

// Whole megabytes, with one decimal below ten where the fraction still says something.
const megabytes = (bytes: number) => String(Number((bytes / 1e6).toFixed(bytes < 1e7 ? 1 : 0)));

/** The line above a tail, e.g. "showing the last 2 MB of 52 MB". */
export function tailNotice(size: number): string {
  return `showing the last ${megabytes(TAIL_BYTES)} MB of ${megabytes(size)} MB`;
}

/** A tail that starts inside a line starts at the next one, when there is one. */
export function fromWholeLines(part: FilePart): string {
  if (part.offset === 0) return part.text;
  const newline = part.text.indexOf("\n");
  return newline < 0 ? part.text : part.text.slice(newline + 1);
}
