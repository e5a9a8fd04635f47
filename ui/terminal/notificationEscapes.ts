// What a program says through the notification escapes terminals share: OSC 9 (a text), OSC
// 777 (notify;title;body), OSC 99 (kitty's form, metadata;payload, possibly in parts) and OSC
// 9;4 (a progress report, not a notification). Payloads come from the bell scanner, already cut.
import type { Terminal } from "@xterm/xterm";

export type EscapeSignal = { kind: "notify"; text: string } | { kind: "progress"; active: boolean };

/** The escapes the emulator swallows: they never show as text. */
export const NOTIFICATION_OSC_CODES = [9, 777, 99] as const;

/** Title and body as one line of text. */
function joined(title: string, body: string): string {
  return [title, body].filter((part) => part.trim() !== "").join(": ");
}

/** Kitty's payload, base64 when the metadata says e=1; null when it does not decode. */
function kittyText(payload: string, base64: boolean): string | null {
  if (!base64) return payload;
  try {
    return new TextDecoder().decode(Uint8Array.from(atob(payload), (c) => c.charCodeAt(0)));
  } catch {
    return null;
  }
}

/** Joins OSC 99 parts per notification id until the part marked done (d=1, the default). */
export class KittyParts {
  private readonly open = new Map<string, { title: string; body: string }>();

  add(data: string): string | null {
    const split = data.indexOf(";");
    if (split < 0) return null;
    const meta = new Map(
      data
        .slice(0, split)
        .split(":")
        .map((pair) => pair.split("=", 2) as [string, string | undefined]),
    );
    const text = kittyText(data.slice(split + 1), meta.get("e") === "1");
    if (text === null) return null;
    const id = meta.get("i") ?? "";
    const parts = this.open.get(id) ?? { title: "", body: "" };
    const part = meta.get("p") ?? "title";
    if (part === "title") parts.title += text;
    else if (part === "body") parts.body += text;
    else return null; // icons, buttons and queries carry no text to show
    if (meta.get("d") === "0") {
      // Bounded: one open notification per id, and few ids stay open.
      if (this.open.size > 16 && !this.open.has(id)) this.open.clear();
      this.open.set(id, parts);
      return null;
    }
    this.open.delete(id);
    return joined(parts.title, parts.body);
  }
}

/** The signal in one OSC payload ("9;…", "777;…", "99;…"), or null for any other. */
export function parseNotificationEscape(payload: string, kitty: KittyParts): EscapeSignal | null {
  const split = payload.indexOf(";");
  if (split < 0) return null;
  const code = payload.slice(0, split);
  const data = payload.slice(split + 1);
  if (code === "9") {
    // 9;4;state[;progress]: state 0 removes the bar, 1–4 show one.
    if (data.startsWith("4;") || data === "4") return { kind: "progress", active: /^4;[1-4]/.test(data) };
    return { kind: "notify", text: data };
  }
  if (code === "777") {
    const [verb, title = "", ...body] = data.split(";");
    return verb === "notify" ? { kind: "notify", text: joined(title, body.join(";")) } : null;
  }
  if (code === "99") {
    const text = kitty.add(data);
    return text === null ? null : { kind: "notify", text };
  }
  return null;
}

/** The emulator takes the escapes without showing anything; the page reads them from the raw output. */
export function swallowNotificationEscapes(term: Pick<Terminal, "parser">): void {
  for (const code of NOTIFICATION_OSC_CODES) term.parser.registerOscHandler(code, () => true);
}
