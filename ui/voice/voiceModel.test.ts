import { afterEach, describe, expect, it, vi } from "vitest";
import type { ShortcutEvent } from "../bridge/globalShortcut";
import { deferred, settle } from "../workspace/fakeBridge";
import type { VoiceController } from "./voiceController";
import { createVoiceController } from "./voiceController";
import { BIND_FAILED, SHORTCUT_PROMPT, VoiceModel, type ShortcutFacility } from "./voiceModel";

type Handler = (event: ShortcutEvent) => void;

type Operation = "register" | "unregister" | "isRegistered" | "mode";

/** Replies that the test holds back: `hold(op, skip)` keeps the reply to the call of `op` after the next
 * `skip` ones until the returned release is called. */
function heldReplies() {
  const gates = new Map<Operation, { skip: number; promise: Promise<void> }>();
  const hold = (op: Operation, skip = 0) => {
    const gate = deferred<void>();
    gates.set(op, { skip, promise: gate.promise });
    return () => gate.resolve();
  };
  const pass = async (op: Operation) => {
    const gate = gates.get(op);
    if (!gate || gate.skip-- > 0) return;
    gates.delete(op);
    await gate.promise;
  };
  return { hold, pass };
}

/** A global-shortcut facility that records calls; `refuse` makes an operation fail for a text. */
function fakeFacility(replies: ReturnType<typeof heldReplies>) {
  const calls: string[] = [];
  const registered = new Map<string, Handler>();
  const refuse: Partial<Record<"register" | "unregister" | "isRegistered", (text: string) => unknown>> = {};
  const check = (op: keyof typeof refuse, text: string) => {
    const failure = refuse[op]?.(text);
    if (failure !== undefined) throw failure;
  };
  const facility: ShortcutFacility = {
    async register(text, handler) {
      calls.push(`register ${text}`);
      await replies.pass("register");
      check("register", text);
      if (registered.has(text)) throw `the shortcut "${text}" is already registered`;
      registered.set(text, handler);
    },
    async unregister(text) {
      calls.push(`unregister ${text}`);
      await replies.pass("unregister");
      check("unregister", text);
      registered.delete(text);
    },
    async isRegistered(text) {
      calls.push(`isRegistered ${text}`);
      await replies.pass("isRegistered");
      check("isRegistered", text);
      return registered.has(text);
    },
  };
  const press = (text: string, state: ShortcutEvent["state"]) => registered.get(text)!({ shortcut: text, id: 1, state });
  return { facility, calls, registered, refuse, press, hold: replies.hold };
}

/** A voice controller whose start and stop are decided by the test, counting calls. */
function fakeController(start = () => Promise.resolve(), stop = () => Promise.resolve()) {
  const controller = {
    starts: 0,
    stops: 0,
    start: () => (controller.starts++, start()),
    stop: () => (controller.stops++, stop()),
  };
  return controller;
}

function setup(
  options: { stored?: string | null; answer?: string | null; controller?: VoiceController; modeFails?: boolean } = {},
) {
  const replies = heldReplies();
  const shortcuts = fakeFacility(replies);
  const modes: unknown[] = [];
  const stored = new Map<string, string>();
  if (options.stored != null) stored.set("voiceShortcut", options.stored);
  const errors: [string, unknown][] = [];
  const prompts: [string, string][] = [];
  let controllers = 0;
  const model = new VoiceModel({
    invoke: async (cmd, args) => {
      if (cmd === "set_fn_hotkey_mode") modes.push(args?.mode);
      await replies.pass("mode");
      if (options.modeFails) throw "hotkey mode refused";
      return null;
    },
    shortcuts: shortcuts.facility,
    storage: { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => void stored.set(k, v) },
    prompt: (message, answer) => (prompts.push([message, answer]), options.answer ?? null),
    createController: () => (controllers++, options.controller ?? createVoiceController()),
    log: () => {},
    logError: (message, error) => void errors.push([message, error]),
  });
  return { model, shortcuts, modes, stored, errors, prompts, controllersMade: () => controllers };
}

afterEach(() => vi.restoreAllMocks());

describe("binding the shortcut", () => {
  it("first start with nothing stored shows Fn, sends fn and registers nothing", async () => {
    const { model, shortcuts, modes } = setup();
    model.start();
    await settle();
    expect(model.getState().shortcut).toBe("Fn");
    expect(modes).toEqual(["fn"]);
    expect(shortcuts.calls).toEqual([]);
  });

  it("a stored accelerator sends off, then registers it; each press and release toggles once", async () => {
    const controller = fakeController(() => Promise.reject(new Error("Missing KEY")));
    const { model, shortcuts, modes } = setup({ stored: " CommandOrControl+Shift+K ", controller });
    model.start();
    await settle();
    expect(modes).toEqual(["off"]);
    expect(shortcuts.calls).toEqual(["isRegistered CommandOrControl+Shift+K", "register CommandOrControl+Shift+K"]);
    shortcuts.press("CommandOrControl+Shift+K", "Pressed");
    shortcuts.press("CommandOrControl+Shift+K", "Released");
    await settle();
    expect(controller.starts).toBe(2);
    expect(model.getState()).toMatchObject({ listening: false, voiceError: "Missing KEY", hotkeyError: null });
  });

  it("with a working controller, holding the accelerator listens from press to release", async () => {
    const controller = fakeController();
    const { model, shortcuts } = setup({ stored: "F19", controller });
    model.start();
    await settle();
    shortcuts.press("F19", "Pressed");
    await settle();
    expect(model.getState().listening).toBe(true);
    shortcuts.press("F19", "Released");
    await settle();
    expect(model.getState().listening).toBe(false);
    expect([controller.starts, controller.stops]).toEqual([1, 1]);
  });

  it("an accelerator that is already registered is unregistered before registering", async () => {
    const { model, shortcuts } = setup({ stored: "F19" });
    shortcuts.registered.set("F19", () => {});
    model.start();
    await settle();
    expect(shortcuts.calls).toEqual(["isRegistered F19", "unregister F19", "register F19"]);
  });

  it.each([
    ["plain text from the facility", "register", "unknown key \"Foo\"", BIND_FAILED],
    ["plain text from is-registered", "isRegistered", "unknown key \"Foo\"", BIND_FAILED],
    ["an error with a message", "register", new Error("taken"), "taken"],
    ["an error with an empty message", "register", new Error(""), BIND_FAILED],
  ] as const)("a failure as %s shows %j", async (_name, op, failure, shown) => {
    const { model, shortcuts } = setup({ stored: "Ctrl+Foo" });
    shortcuts.refuse[op] = () => failure;
    model.start();
    await settle();
    expect(model.getState().hotkeyError).toBe(shown);
  });

  it("a superseded run shows no error, and its shortcut text is unregistered", async () => {
    const { model, shortcuts, modes } = setup({ stored: "Ctrl+Foo", answer: "Fn+Space" });
    const release = shortcuts.hold("register");
    shortcuts.refuse.register = () => "unknown key \"Foo\"";
    model.start();
    await settle();
    model.promptShortcut();
    await settle();
    release();
    await settle();
    expect(model.getState().hotkeyError).toBeNull();
    expect(shortcuts.calls).toEqual(["isRegistered Ctrl+Foo", "register Ctrl+Foo", "unregister Ctrl+Foo"]);
    expect(modes).toEqual(["off", "fn_space"]);
  });

  it("an Fn shortcut replacing a bound accelerator unregisters it; the Fn run's own text is unregistered when it ends", async () => {
    const { model, shortcuts, modes } = setup({ stored: "F19", answer: "fn" });
    const stop = model.start();
    await settle();
    model.promptShortcut();
    await settle();
    expect(modes).toEqual(["off", "fn"]);
    expect(shortcuts.registered.size).toBe(0);
    shortcuts.calls.length = 0;
    stop();
    await settle();
    expect(shortcuts.calls).toEqual(["unregister fn"]);
  });

  it("disabling unregisters, sends off and clears the hotkey error; enabling binds again", async () => {
    const { model, shortcuts, modes } = setup({ stored: "F19" });
    model.start();
    await settle();
    model.onFnHotkeyError("Fn key not available");
    model.toggleVoiceEnabled();
    await settle();
    expect(model.getState()).toMatchObject({ voiceEnabled: false, hotkeyError: null });
    expect(shortcuts.registered.size).toBe(0);
    expect(modes).toEqual(["off", "off"]);
    shortcuts.calls.length = 0;
    model.toggleVoiceEnabled();
    await settle();
    expect(shortcuts.calls).toEqual(["unregister F19", "isRegistered F19", "register F19"]);
    expect(shortcuts.registered.has("F19")).toBe(true);
  });

  it("a failing hotkey-mode command while disabled shows nothing", async () => {
    const { model, modes } = setup({ modeFails: true });
    model.start();
    model.toggleVoiceEnabled();
    await settle();
    expect(modes).toEqual(["fn", "off"]);
    expect(model.getState().hotkeyError).toBeNull();
  });

  it.each([
    ["the hotkey mode", "mode", ["unregister F19"]],
    ["is-registered", "isRegistered", ["isRegistered F19", "unregister F19"]],
    ["register", "register", ["isRegistered F19", "register F19", "unregister F19", "unregister F19"]],
  ] as const)("disabling while the reply to %s is held leaves the accelerator unregistered", async (_name, op, calls) => {
    const { model, shortcuts, modes } = setup({ stored: "F19" });
    const release = shortcuts.hold(op);
    model.start();
    await settle();
    model.toggleVoiceEnabled();
    await settle();
    release();
    await settle();
    expect(shortcuts.registered.size).toBe(0);
    expect(shortcuts.calls).toEqual(calls);
    expect(modes).toEqual(["off", "off"]);
    expect(model.getState().hotkeyError).toBeNull();
  });

  it("a disabling run superseded while it unbinds sends no late off over the newer run's mode", async () => {
    const { model, shortcuts, modes } = setup({ stored: "F19", answer: "Fn" });
    model.start();
    await settle();
    const release = shortcuts.hold("unregister", 1);
    model.toggleVoiceEnabled();
    await settle();
    model.promptShortcut();
    await settle();
    model.toggleVoiceEnabled();
    await settle();
    release();
    await settle();
    expect(modes).toEqual(["off", "off", "fn"]);
  });

  it("closing the app unregisters the current run's shortcut", async () => {
    const { model, shortcuts } = setup({ stored: "F19" });
    const stop = model.start();
    await settle();
    stop();
    await settle();
    expect(shortcuts.registered.size).toBe(0);
    expect(shortcuts.calls.at(-1)).toBe("unregister F19");
  });
});

describe("the shortcut prompt", () => {
  it.each([
    ["cancel", null],
    ["empty", ""],
    ["only spaces", "   "],
  ])("%s changes nothing", async (_name, answer) => {
    const { model, stored, prompts, modes } = setup({ answer });
    model.start();
    await settle();
    model.promptShortcut();
    await settle();
    expect(prompts).toEqual([[SHORTCUT_PROMPT, "Fn"]]);
    expect(stored.size).toBe(0);
    expect(model.getState().shortcut).toBe("Fn");
    expect(modes).toEqual(["fn"]);
  });

  it.each([
    [" Fn + Space ", "Fn + Space", "fn_space"],
    ["fn space", "fn space", "fn_space"],
  ])("answer %j is stored as %j and sends %s", async (answer, shortcut, mode) => {
    const { model, stored, modes } = setup({ answer });
    model.start();
    await settle();
    model.promptShortcut();
    await settle();
    expect(stored.get("voiceShortcut")).toBe(shortcut);
    expect(model.getState().shortcut).toBe(shortcut);
    expect(modes).toEqual(["fn", mode]);
  });
});

describe("the toggle", () => {
  it("in this build shows the missing-key message and stays inactive", async () => {
    const { model } = setup();
    await model.toggleVoice();
    expect(model.getState()).toMatchObject({ listening: false, voiceError: "Missing ORVANE_GEMINI_API_KEY" });
  });

  it.each([
    ["an error with a message", () => Promise.reject(new Error("no key")), "no key"],
    ["a failure without a message", () => Promise.reject("nope"), "Voice start failed"],
  ])("a start failing with %s shows %j", async (_name, start, shown) => {
    const { model } = setup({ controller: fakeController(start) });
    await model.toggleVoice();
    expect(model.getState()).toMatchObject({ listening: false, voiceError: shown });
  });

  it("starts, then stops; a start attempt clears the last voice error; one controller throughout", async () => {
    let attempts = 0;
    const controller = fakeController(() => (++attempts === 1 ? Promise.reject(new Error("busy")) : Promise.resolve()));
    const { model, controllersMade } = setup({ controller });
    await model.toggleVoice();
    expect(model.getState().voiceError).toBe("busy");
    await model.toggleVoice();
    expect(model.getState()).toMatchObject({ listening: true, voiceError: null });
    await model.toggleVoice();
    expect(model.getState().listening).toBe(false);
    expect([controller.starts, controller.stops, controllersMade()]).toEqual([2, 1, 1]);
  });

  it("a failing stop propagates and listening stays true; the reference logs it", async () => {
    const controller = fakeController(undefined, () => Promise.reject("stuck"));
    const { model, errors } = setup({ controller });
    await model.toggleVoice();
    await expect(model.toggleVoice()).rejects.toBe("stuck");
    expect(model.getState().listening).toBe(true);
    model.toggleReference();
    await settle();
    expect(errors).toEqual([["toggleVoice failed", "stuck"]]);
  });

  it("disabled: the toggle says so, the reference and fn-hotkey do nothing", async () => {
    const controller = fakeController();
    const { model } = setup({ controller });
    model.toggleVoiceEnabled();
    model.onFnHotkey();
    model.toggleReference();
    await settle();
    expect(controller.starts).toBe(0);
    expect(model.getState().voiceError).toBeNull();
    await model.toggleVoice();
    expect(model.getState().voiceError).toBe("Voice is disabled");
  });

  it("an fn-hotkey event toggles while enabled", async () => {
    const controller = fakeController();
    const { model } = setup({ controller });
    model.onFnHotkey();
    await settle();
    expect(model.getState().listening).toBe(true);
  });

  it("disabling stops a running controller and a new one is made on the next toggle", async () => {
    const controller = fakeController();
    const { model, controllersMade } = setup({ controller });
    await model.toggleVoice();
    model.toggleVoiceEnabled();
    await settle();
    expect(model.getState().listening).toBe(false);
    expect(controller.stops).toBe(1);
    model.toggleVoiceEnabled();
    await model.toggleVoice();
    expect(controllersMade()).toBe(2);
  });

  it.each([
    ["a string", "Fn key not available", "Fn key not available"],
    ["a number", 42, "Fn hotkey error"],
    ["nothing", null, "Fn hotkey error"],
  ])("an fn-hotkey-error with %s shows %j", (_name, payload, shown) => {
    const { model } = setup();
    model.onFnHotkeyError(payload);
    expect(model.getState().hotkeyError).toBe(shown);
  });

  it("the speaker switch flips only itself", () => {
    const { model } = setup();
    const before = model.getState();
    model.toggleSpeaker();
    expect(model.getState()).toEqual({ ...before, speakerOn: false });
  });
});
