/** The command line that resumes an agent conversation; unknown kinds are treated as codex. */
export function resumeCommandFor(kind: string, agentSessionId: string): string {
  if (kind === "claude") return `claude --resume ${agentSessionId}`;
  if (kind === "gemini") return `gemini --resume ${agentSessionId}`;
  return `codex resume ${agentSessionId}`;
}

/** The line typed into a restored terminal: resume with a known id, else start the agent afresh. */
export function agentLaunchLine(kind: string, agentSessionId?: string): string {
  if (agentSessionId) return resumeCommandFor(kind, agentSessionId);
  return kind === "claude" || kind === "gemini" ? kind : "codex";
}
