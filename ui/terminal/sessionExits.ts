// Shells that end by themselves: the core says so once their output has ended. The terminal
// shows why it went quiet, and its window is marked as ended.
import { listen } from "../bridge";
import { writeAfterOutput } from "./outputPipeline";

interface ExitPayload {
  id: string;
  code: number;
}

/** The line a terminal shows once its shell has ended. */
export function exitNotice(code: number): string {
  return `\r\n[process exited with code ${code} — press Enter to start a new shell]\r\n`;
}

function isExitPayload(value: unknown): value is ExitPayload {
  const payload = value as Partial<ExitPayload> | null;
  return typeof payload?.id === "string" && Number.isInteger(payload.code);
}

/** Writes the notice into the session's terminal and tells `onExit`; returns the unsubscribe. */
export async function listenForSessionExits(onExit: (sessionId: string, code: number) => void): Promise<() => void> {
  return listen<unknown>("terminal:exit", ({ payload }) => {
    if (!isExitPayload(payload)) {
      console.warn("ignored a malformed terminal exit", payload);
      return;
    }
    writeAfterOutput(payload.id, exitNotice(payload.code));
    onExit(payload.id, payload.code);
  });
}

/** Whether typed data holds an Enter, which starts a new shell in an ended terminal. */
export function pressesEnter(data: string): boolean {
  return data.includes("\r");
}
