import { mentionsFn } from "./shortcutKind";
import { MicIcon, ShortcutIcon, SpeakerIcon, StopIcon } from "./icons";
import type { VoiceModel, VoiceState } from "./voiceModel";

interface VoiceControlsProps {
  state: VoiceState;
  model: VoiceModel;
}

const classes = (...names: (string | false)[]) => names.filter(Boolean).join(" ");

/** The top bar's right cell: shortcut chip, switches, microphone, shortcut button and errors. */
export default function VoiceControls({ state, model }: VoiceControlsProps) {
  const killTip = state.voiceEnabled ? "Disable voice + hotkeys" : "Enable voice + hotkeys";
  const speakerTip = state.speakerOn ? "Mute speaker" : "Unmute speaker";
  const micTip = state.listening ? "Stop voice control" : "Start voice control";
  const toggle = () => model.toggleVoice().catch((error) => console.error("toggleVoice failed", error));
  return (
    <>
      <div className={classes("fn-indicator has-tooltip", mentionsFn(state.shortcut) && "active")} data-tooltip="Active shortcut">
        <span className="fn-text">{state.shortcut}</span>
        <span className="fn-check">✓</span>
      </div>
      <button
        type="button"
        className={classes("icon-btn kill-btn has-tooltip", !state.voiceEnabled && "active")}
        data-tooltip={killTip}
        aria-label={killTip}
        onClick={model.toggleVoiceEnabled}
      >
        <StopIcon />
      </button>
      <button
        type="button"
        className={classes("icon-btn speaker-btn has-tooltip", state.speakerOn && "active")}
        data-tooltip={speakerTip}
        aria-label={speakerTip}
        onClick={model.toggleSpeaker}
      >
        <SpeakerIcon />
      </button>
      <button
        type="button"
        className={classes("icon-btn mic-btn has-tooltip", state.listening && "active")}
        data-tooltip={micTip}
        aria-label={micTip}
        disabled={!state.voiceEnabled}
        onClick={toggle}
      >
        <MicIcon />
      </button>
      <button type="button" className="icon-btn has-tooltip" data-tooltip="Set shortcut" aria-label="Set shortcut" onClick={model.promptShortcut}>
        <ShortcutIcon />
      </button>
      {state.voiceError && <span className="voice-error">{state.voiceError}</span>}
      {state.hotkeyError && <span className="voice-error">{state.hotkeyError}</span>}
    </>
  );
}
