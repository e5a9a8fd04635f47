import type { Invoke } from "../workspace/types";

/**
 * The folder named on the app's command line, or null when none was; the core hands it over once
 * per run. The picker opens it as if it had been typed; a failed call is treated as no folder,
 * so the picker simply stays.
 */
export async function startFolder(invoke: Invoke): Promise<string | null> {
  try {
    const folder = await invoke("take_start_folder");
    return typeof folder === "string" && folder !== "" ? folder : null;
  } catch {
    return null;
  }
}
