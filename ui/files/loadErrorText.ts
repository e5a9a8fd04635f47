export const MISSING_PATH = "Missing file path.";
export const UNSUPPORTED_TYPE = "Unsupported file type for preview.";
export const VIDEO_FAILED = "The video stopped: its file was deleted, changed or cannot be played.";
const NO_DETAIL = "Failed to load file.";

/** What a failed read shows: its own text, a record's `message`, or a fixed fallback. */
export function loadErrorText(failure: unknown): string {
  if (typeof failure === "string" && failure !== "") return failure;
  if (typeof failure === "object" && failure !== null) {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return NO_DETAIL;
}
