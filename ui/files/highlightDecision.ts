import type { FileKind } from "../workspace/types";

/** Longer texts are shown as plain text: highlighting them would take too long. */
export const HIGHLIGHT_LIMIT = 200000;

export type LoadStatus = "loading" | "error" | "ready";

/** Whether a loaded file gets syntax highlighting. */
export function shouldHighlight(status: LoadStatus, kind: FileKind, text: string): boolean {
  return status === "ready" && kind === "text" && text.length > 0 && text.length <= HIGHLIGHT_LIMIT;
}
