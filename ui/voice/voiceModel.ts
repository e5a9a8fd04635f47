// The voice state of the app and its operations: the toggle, the shortcut and how it is bound
// (Fn kinds through the core's hotkey mode, accelerators through the shell's global shortcuts),
// and the reactions to the core's Fn hotkey events.
import type { ShortcutEvent } from "../bridge/globalShortcut";
import { hotkeyModeOf, initialShortcut, SHORTCUT_STORAGE_KEY, shortcutFromAnswer } from "./shortcutKind";
import type { VoiceController } from "./voiceController";

export const SHORTCUT_PROMPT = "Set shortcut (e.g. Fn, Fn+Space, CommandOrControl+Shift+K)";
export const BIND_FAILED = "Failed to register shortcut. Try F19 or CommandOrControl+Alt+Shift+K.";
export const VOICE_DISABLED = "Voice is disabled";
export const VOICE_START_FAILED = "Voice start failed";
export const FN_HOTKEY_ERROR = "Fn hotkey error";

export interface VoiceState {
  listening: boolean;
  voiceError: string | null;
  shortcut: string;
  hotkeyError: string | null;
  voiceEnabled: boolean;
  speakerOn: boolean;
}

export interface ShortcutFacility {
  register(shortcut: string, handler: (event: ShortcutEvent) => void): Promise<void>;
  unregister(shortcut: string): Promise<void>;
  isRegistered(shortcut: string): Promise<boolean>;
}

export interface VoiceDeps {
  invoke: (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
  shortcuts: ShortcutFacility;
  storage: { getItem(key: string): string | null; setItem(key: string, value: string): void };
  prompt: (message: string, defaultAnswer: string) => string | null;
  createController: () => VoiceController;
  /** A line for the app's log. */
  log: (message: string) => void;
  /** A console error line. */
  logError: (message: string, error: unknown) => void;
}

/** The failure's message property, when it has a non-empty one. */
function messageOf(error: unknown): string | null {
  const message = (error as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : null;
}

function readStored(storage: VoiceDeps["storage"]): string | null {
  try {
    return storage.getItem(SHORTCUT_STORAGE_KEY);
  } catch {
    return null;
  }
}

const ignore = () => {};

export class VoiceModel {
  private state: VoiceState;
  private readonly listeners = new Set<() => void>();
  private controller: VoiceController | null = null;
  private boundShortcut: string | null = null;
  private started = false;
  /** Ends the current binding run: marks it cancelled and unregisters its shortcut text. */
  private endRun: (() => void) | null = null;

  constructor(private readonly deps: VoiceDeps) {
    this.state = {
      listening: false,
      voiceError: null,
      shortcut: initialShortcut(readStored(deps.storage)),
      hotkeyError: null,
      voiceEnabled: true,
      speakerOn: true,
    };
  }

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  getState = (): VoiceState => this.state;

  /** Binds the shortcut; the returned function ends the current run (the app closing). */
  start = (): (() => void) => {
    this.started = true;
    this.bind();
    return () => {
      this.started = false;
      this.endRun?.();
      this.endRun = null;
    };
  };

  toggleVoice = async (): Promise<void> => {
    if (!this.state.voiceEnabled) {
      this.set({ voiceError: VOICE_DISABLED });
      return;
    }
    const controller = (this.controller ??= this.deps.createController());
    if (this.state.listening) {
      await controller.stop();
      this.set({ listening: false });
      return;
    }
    this.set({ voiceError: null });
    try {
      await controller.start();
      this.set({ listening: true });
    } catch (error) {
      this.set({ voiceError: messageOf(error) ?? VOICE_START_FAILED, listening: false });
    }
  };

  stopVoice = async (): Promise<void> => {
    const controller = this.controller;
    if (controller) await controller.stop().catch(ignore);
    this.controller = null;
    this.set({ listening: false });
  };

  /** What long-lived handlers call: the current toggle, while voice and hotkeys are enabled. */
  toggleReference = (): void => {
    if (!this.state.voiceEnabled) return;
    this.toggleVoice().catch((error) => this.deps.logError("toggleVoice failed", error));
  };

  promptShortcut = (): void => {
    const shortcut = shortcutFromAnswer(this.deps.prompt(SHORTCUT_PROMPT, this.state.shortcut));
    if (shortcut === null) return;
    try {
      this.deps.storage.setItem(SHORTCUT_STORAGE_KEY, shortcut);
    } catch (error) {
      this.deps.logError("storing the shortcut failed", error);
    }
    this.set({ shortcut });
  };

  /** The voice-and-hotkeys switch; disabling also clears the hotkey error. */
  toggleVoiceEnabled = (): void => {
    const voiceEnabled = !this.state.voiceEnabled;
    this.set(voiceEnabled ? { voiceEnabled } : { voiceEnabled, hotkeyError: null });
  };

  toggleSpeaker = (): void => this.set({ speakerOn: !this.state.speakerOn });

  onFnHotkey = (): void => {
    if (this.state.voiceEnabled) this.toggleReference();
  };

  onFnHotkeyError = (payload: unknown): void => {
    this.set({ hotkeyError: typeof payload === "string" ? payload : FN_HOTKEY_ERROR });
  };

  private set(patch: Partial<VoiceState>): void {
    const before = this.state;
    const next = { ...before, ...patch };
    const changed = (Object.keys(patch) as (keyof VoiceState)[]).some((key) => before[key] !== next[key]);
    if (!changed) return;
    this.state = next;
    for (const listener of [...this.listeners]) listener();
    if (this.started && (before.shortcut !== next.shortcut || before.voiceEnabled !== next.voiceEnabled)) this.bind();
    if (!next.voiceEnabled && (before.voiceEnabled !== next.voiceEnabled || before.listening !== next.listening)) {
      void this.stopVoice();
    }
  }

  /** Starts a binding run for the current shortcut, superseding the previous run. */
  private bind(): void {
    this.endRun?.();
    const run = { cancelled: false };
    const { shortcut, voiceEnabled } = this.state;
    this.endRun = () => {
      run.cancelled = true;
      this.deps.shortcuts.unregister(shortcut).catch(ignore);
    };
    void this.runBinding(shortcut, voiceEnabled, run);
  }

  private async sendMode(mode: string): Promise<void> {
    this.deps.log(`hotkey mode ${mode}`);
    await this.deps.invoke("set_fn_hotkey_mode", { mode });
  }

  private async unbind(bound: string): Promise<void> {
    await this.deps.shortcuts.unregister(bound).catch(ignore);
    this.boundShortcut = null;
  }

  /** Every await may outlast the run: a newer run has taken over by then, so a cancelled run stops there. */
  private async runBinding(shortcut: string, voiceEnabled: boolean, run: { cancelled: boolean }): Promise<void> {
    if (shortcut === "") return;
    if (!voiceEnabled) {
      if (this.boundShortcut !== null) await this.unbind(this.boundShortcut);
      if (!run.cancelled) await this.sendMode("off").catch(ignore);
      return;
    }
    try {
      this.set({ hotkeyError: null });
      const mode = hotkeyModeOf(shortcut);
      if (mode !== "off") {
        if (this.boundShortcut !== null) await this.unbind(this.boundShortcut);
        if (!run.cancelled) await this.sendMode(mode);
        return;
      }
      await this.sendMode("off");
      if (run.cancelled) return;
      const { shortcuts } = this.deps;
      if (await shortcuts.isRegistered(shortcut)) {
        if (run.cancelled) return;
        await shortcuts.unregister(shortcut);
      }
      if (run.cancelled) return;
      await shortcuts.register(shortcut, (event) => {
        this.deps.log(`shortcut ${event.shortcut} ${event.state}`);
        this.toggleReference();
      });
      if (run.cancelled) {
        // The run's end unregistered this text before the registration existed.
        await shortcuts.unregister(shortcut).catch(ignore);
        return;
      }
      this.boundShortcut = shortcut;
    } catch (error) {
      if (!run.cancelled) this.set({ hotkeyError: messageOf(error) ?? BIND_FAILED });
    }
  }
}
