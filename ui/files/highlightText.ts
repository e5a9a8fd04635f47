import type { HLJSApi } from "highlight.js";

/**
 * The highlighter's markup for a text: escaped text with token spans. A mapped language the
 * highlighter lacks falls back to automatic detection, as does an unmapped extension.
 */
export function highlightMarkup(hljs: HLJSApi, text: string, language: string | null): string {
  if (language !== null && hljs.getLanguage(language)) {
    return hljs.highlight(text, { language, ignoreIllegals: true }).value;
  }
  return hljs.highlightAuto(text).value;
}
