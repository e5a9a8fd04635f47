import { describe, expect, it, vi } from "vitest";
import { BellScanner, OSC_PAYLOAD_LIMIT } from "./bellScanner";
import { KittyParts, parseNotificationEscape, swallowNotificationEscapes, type EscapeSignal } from "./notificationEscapes";

/** Raw output chunks → the escape signals in them, through the scanner as the page runs it. */
function signals(chunks: string[]): EscapeSignal[] {
  const found: EscapeSignal[] = [];
  const kitty = new KittyParts();
  const scanner = new BellScanner((payload) => {
    const signal = parseNotificationEscape(payload, kitty);
    if (signal) found.push(signal);
  });
  for (const chunk of chunks) scanner.scan(chunk);
  return found;
}

const notify = (text: string): EscapeSignal => ({ kind: "notify", text });

describe("notification escapes in raw output", () => {
  it.each<[string, string[], EscapeSignal[]]>([
    ["OSC 9 ended by BEL", ["\x1b]9;Approve edit?\x07"], [notify("Approve edit?")]],
    ["OSC 9 ended by ST", ["\x1b]9;done\x1b\\"], [notify("done")]],
    ["OSC 9 in 8-bit form", ["\x9d9;done\x9c"], [notify("done")]],
    ["OSC 9 split across chunks", ["text\x1b]9;Appr", "ove", "?\x07more"], [notify("Approve?")]],
    ["OSC 777 notify", ["\x1b]777;notify;Codex;Turn complete; all good\x07"], [notify("Codex: Turn complete; all good")]],
    ["OSC 777 other verbs", ["\x1b]777;preexec\x07"], []],
    ["OSC 99 one part", ["\x1b]99;;Hello\x1b\\"], [notify("Hello")]],
    ["OSC 99 title and body in parts", ["\x1b]99;i=1:d=0;Gemini\x1b\\", "\x1b]99;i=1:p=body;Waiting\x1b\\"], [notify("Gemini: Waiting")]],
    ["OSC 99 base64", [`\x1b]99;e=1;${btoa("Ready")}\x1b\\`], [notify("Ready")]],
    ["OSC 99 bad base64", ["\x1b]99;e=1;%%%\x1b\\"], []],
    ["OSC 9;4 progress shown", ["\x1b]9;4;1;40\x07"], [{ kind: "progress", active: true }]],
    ["OSC 9;4 progress removed", ["\x1b]9;4;0\x07"], [{ kind: "progress", active: false }]],
    ["title updates are not notifications", ["\x1b]0;~/proj\x07\x1b]2;x\x07"], []],
    ["cancelled by CAN", ["\x1b]9;gone\x18"], []],
  ])("%s", (_, chunks, expected) => {
    expect(signals(chunks)).toEqual(expected);
  });

  it("cuts a huge payload and still ends it, and the bell after it still rings", () => {
    const found: string[] = [];
    const scanner = new BellScanner((payload) => found.push(payload));
    const huge = "x".repeat(3_000_000);
    expect(scanner.scan("\x1b]9;" + huge.slice(0, 1_000_000))).toBe(false);
    scanner.scan(huge.slice(1_000_000));
    expect(scanner.scan("\x07after\x07")).toBe(true);
    expect(found).toHaveLength(1);
    expect(found[0].length).toBe(OSC_PAYLOAD_LIMIT);
  });

  it("the emulator swallows the notification escapes", () => {
    const registerOscHandler = vi.fn();
    swallowNotificationEscapes({ parser: { registerOscHandler } } as never);
    expect(registerOscHandler.mock.calls.map(([code]) => code)).toEqual([9, 777, 99]);
    for (const [, handler] of registerOscHandler.mock.calls) expect(handler("anything")).toBe(true);
  });
});
