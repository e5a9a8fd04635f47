import { afterEach, beforeAll, expect, it, vi } from "vitest";

let transport: typeof import("./transport");
let globalShortcut: typeof import("./globalShortcut");

beforeAll(async () => {
  vi.stubGlobal("window", {});
  transport = await import("./transport");
  globalShortcut = await import("./globalShortcut");
});

/** A window shell whose shortcut operations answer from `answer`, recording each message. */
function fakeShell(answer: (message: Record<string, unknown>) => Promise<unknown>) {
  const posted: unknown[] = [];
  const postMessage = (message: Record<string, unknown>) => (posted.push(message), answer(message));
  (window as { orvaneBridge?: unknown }).orvaneBridge = { shell: postMessage };
  return posted;
}

const event = (shortcut: string, state: string) =>
  JSON.stringify([[globalShortcut.SHORTCUT_EVENT, { shortcut, id: 3, state }]]);

afterEach(() => delete (window as { orvaneBridge?: unknown }).orvaneBridge);

it("sends the three operations to the shell and takes its answers", async () => {
  const posted = fakeShell(async (message) => (message.op === "shortcut.isRegistered" ? "true" : "null"));
  await globalShortcut.register("Ctrl+K", () => {});
  await expect(globalShortcut.isRegistered("Ctrl+K")).resolves.toBe(true);
  await globalShortcut.unregister(["Ctrl+K", "F19"]);
  expect(posted).toEqual([
    { op: "shortcut.register", shortcuts: ["Ctrl+K"] },
    { op: "shortcut.isRegistered", shortcut: "Ctrl+K" },
    { op: "shortcut.unregister", shortcuts: ["Ctrl+K", "F19"] },
  ]);
});

it("hands each press and release to the handler of the text it was registered with, until unregistered", async () => {
  fakeShell(async () => "null");
  const seen: unknown[] = [];
  await globalShortcut.register("CommandOrControl+Shift+K", (e) => seen.push(["k", e.state, e.id]));
  await globalShortcut.register("F19", (e) => seen.push(["f19", e.state]));
  transport.deliver(event("CommandOrControl+Shift+K", "Pressed"));
  transport.deliver(event("F19", "Pressed"));
  transport.deliver(event("CommandOrControl+Shift+K", "Released"));
  transport.deliver(event("CommandOrControl+Shift+K", "Held"));
  await globalShortcut.unregister("CommandOrControl+Shift+K");
  transport.deliver(event("CommandOrControl+Shift+K", "Pressed"));
  expect(seen).toEqual([
    ["k", "Pressed", 3],
    ["f19", "Pressed"],
    ["k", "Released", 3],
  ]);
});

it.each([
  ["a message string", () => Promise.reject('unknown key "Foo"'), 'unknown key "Foo"'],
  ["an error object", () => Promise.reject(new Error("taken")), "taken"],
])("a refusal as %s rejects with plain text and keeps no handler", async (_name, answer, text) => {
  fakeShell(answer);
  const handler = vi.fn();
  await expect(globalShortcut.register("Ctrl+Foo", handler)).rejects.toBe(text);
  transport.deliver(event("Ctrl+Foo", "Pressed"));
  expect(handler).not.toHaveBeenCalled();
});
