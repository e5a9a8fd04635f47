// The coding agents Orvane recognises, and which of their session ids are safe to type.

export type AgentKind = "codex" | "claude" | "gemini";

export const AGENT_KINDS: readonly AgentKind[] = ["codex", "claude", "gemini"];

export function isAgentKind(value: unknown): value is AgentKind {
  return (AGENT_KINDS as readonly unknown[]).includes(value);
}

/**
 * Agent session ids come from files on disk (the saved layout, the agents' own records) and
 * end up typed into a shell, so only plain tokens are accepted: 1 to 128 characters of
 * letters, digits, "-", "_", "." and ":", starting with a letter or digit. Nothing the shell
 * could read as a separator, substitution, quote or line end gets through.
 */
const SAFE_AGENT_ID = /^[A-Za-z0-9][A-Za-z0-9._:-]{0,127}$/;

export function isSafeAgentId(value: unknown): value is string {
  return typeof value === "string" && SAFE_AGENT_ID.test(value);
}
