// The voice controller behind the toggle. This build has none configured: starting always
// fails and names the build-time setting that would hold the Gemini API key.

export interface VoiceController {
  start(): Promise<void>;
  stop(): Promise<void>;
}

export const GEMINI_API_KEY_SETTING = "ORVANE_GEMINI_API_KEY";

export function createVoiceController(): VoiceController {
  return {
    start: () => Promise.reject(new Error(`Missing ${GEMINI_API_KEY_SETTING}`)),
    stop: () => Promise.resolve(),
  };
}
