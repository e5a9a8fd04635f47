// What agent tracking recognises in typed command lines and in a terminal's recent plain-text
// output. In the output patterns "." never crosses a line break (no "s" flag) while "\s" does.
import { AGENT_KINDS, type AgentKind } from "./agentKinds";

/** The agent a submitted line starts: its name, case-sensitive, as the line's first word. */
export function commandAgentKind(line: string): AgentKind | null {
  const trimmed = line.trim();
  return AGENT_KINDS.find((kind) => trimmed === kind || trimmed.startsWith(`${kind} `)) ?? null;
}

const CODEX_BANNER = /OpenAI Codex|gpt-.*codex|Tip:|model:/i;
const CLAUDE_BANNER = /claude code|claude/i;
const GEMINI_BANNER = /gemini/i;

/** Codex's screen: its banner, model line, tips or the fork hint. */
export function looksLikeCodex(text: string): boolean {
  return CODEX_BANNER.test(text) || text.includes("Use /fork");
}

/** Claude Code's screen, or just the echoed `claude` command line. */
export function looksLikeClaude(text: string): boolean {
  return CLAUDE_BANNER.test(text);
}

/** The agent whose banner the output shows; Codex wins over Claude, Claude over Gemini. */
export function bannerKind(text: string): AgentKind | null {
  if (looksLikeCodex(text)) return "codex";
  if (looksLikeClaude(text)) return "claude";
  if (GEMINI_BANNER.test(text)) return "gemini";
  return null;
}

const SESSION_ID_LINE = /Session\s*ID\s*[:=]\s*([a-f0-9-]{8,})/i;
const SESSION_ID_KEY = /session_id\s*[:=]\s*([a-f0-9-]{8,})/i;

/** The session id an agent printed (its status panel), first match in the text; null if none. */
export function printedSessionId(text: string): string | null {
  return (SESSION_ID_LINE.exec(text) ?? SESSION_ID_KEY.exec(text))?.[1] ?? null;
}
