import { useEffect, useState, useSyncExternalStore } from "react";
import { invoke, listen } from "../bridge";
import * as globalShortcut from "../bridge/globalShortcut";
import { createVoiceController } from "./voiceController";
import { VoiceModel } from "./voiceModel";

function browserVoiceModel(): VoiceModel {
  return new VoiceModel({
    invoke,
    shortcuts: globalShortcut,
    storage: window.localStorage,
    prompt: (message, defaultAnswer) => window.prompt(message, defaultAnswer),
    createController: createVoiceController,
    log: (message) => window.__addLog?.(message),
    logError: (message, error) => console.error(message, error),
  });
}

/** The app's voice state: binds the shortcut and listens to the core's Fn hotkey events while mounted. */
export function useVoice() {
  const [model] = useState(browserVoiceModel);
  const state = useSyncExternalStore(model.subscribe, model.getState);

  useEffect(() => model.start(), [model]);

  useEffect(() => {
    let stopped = false;
    const unlisteners: (() => void)[] = [];
    const keep = (unlisten: () => void) => (stopped ? unlisten() : unlisteners.push(unlisten));
    listen("fn-hotkey", model.onFnHotkey).then(keep, (error) => console.error("fn-hotkey listener failed", error));
    listen("fn-hotkey-error", (event) => model.onFnHotkeyError(event.payload)).then(keep, (error) =>
      console.error("fn-hotkey-error listener failed", error),
    );
    return () => {
      stopped = true;
      for (const unlisten of unlisteners) unlisten();
    };
  }, [model]);

  return { state, model };
}
