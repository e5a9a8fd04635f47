// The desktop's selections through the window shell: the page alone cannot reach the primary
// selection, and reading the clipboard from script needs no permission prompt this way.
import { postShellMessage } from "./transport";

/** "clipboard" for copy and paste; "primary" for the last selected text, pasted by a middle click. */
export type SelectionName = "clipboard" | "primary";

export async function writeSelection(selection: SelectionName, text: string): Promise<void> {
  await postShellMessage({ op: "selection.write", selection, text });
}

/** The selection's text; "" when it holds none. */
export async function readSelection(selection: SelectionName): Promise<string> {
  const text = await postShellMessage({ op: "selection.read", selection });
  return typeof text === "string" ? text : "";
}
