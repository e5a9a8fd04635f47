import { postShellMessage } from "../bridge/transport";

/** Asks the window shell to move the application window with the pressed pointer. */
export function startWindowDrag(): void {
  try {
    postShellMessage({ op: "startDrag" }).catch(() => {});
  } catch {
    // Outside the window shell (a plain browser) there is no window to move.
  }
}
