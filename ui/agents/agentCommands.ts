import { isAgentKind, isSafeAgentId, type AgentKind } from "./agentKinds";

/** The command line that resumes an agent conversation. */
export function resumeCommandFor(kind: AgentKind, agentSessionId: string): string {
  return kind === "codex" ? `codex resume ${agentSessionId}` : `${kind} --resume ${agentSessionId}`;
}

export interface AgentLaunch {
  line: string;
  /** A saved id that was not typed because the shell could read it as more than an id. */
  refusedId?: string;
}

/**
 * The line typed into a restored terminal: resume with a safe saved id, else start the agent
 * afresh. Null for a kind that is none of the known agents: nothing is typed then.
 */
export function agentLaunchLine(kind: string, agentSessionId?: string): AgentLaunch | null {
  if (!isAgentKind(kind)) return null;
  if (agentSessionId === undefined) return { line: kind };
  if (!isSafeAgentId(agentSessionId)) return { line: kind, refusedId: agentSessionId };
  return { line: resumeCommandFor(kind, agentSessionId) };
}
