// A video window whose file changed on disk reads it again for a new URL. When that read fails
// the file was deleted or replaced while it played: the window says so in the same words as
// when the player's own read fails, whichever of the two notices it first.
import type { FileKind } from "../workspace/types";
import type { FileContent } from "./loadFile";
import { VIDEO_FAILED } from "./loadErrorText";

/** `next`, the new read of a file that `shown` was showing; a video's failed re-read says it stopped. */
export function afterReload(kind: FileKind, shown: FileContent | null, next: FileContent): FileContent {
  if (kind !== "video" || shown?.status !== "ready" || next.status !== "error") return next;
  return { ...next, error: VIDEO_FAILED };
}
