// Reads the core's answers about agents. Every field is checked: a reply of another shape
// counts as no answer, and an id is only ever taken when it is safe to type.
import { isAgentKind, isSafeAgentId, type AgentKind } from "./agentKinds";
import type { ClaudeProcessSession } from "./agentState";

/** An agent process, told apart from a later one that reuses its pid by its start time. */
export interface AgentProcess {
  kind: AgentKind;
  pid: number;
  startTime: number;
  /** When it started, ms since 1970, when the core could tell. */
  startedAtMs?: number;
}

const isObject = (value: unknown): value is Record<string, unknown> => value !== null && typeof value === "object";
const isCount = (value: unknown): value is number => typeof value === "number" && Number.isInteger(value) && value >= 0;

/**
 * The agent in a terminal's foreground from `get_session_agent`: null when none runs there,
 * undefined when the reply says nothing either way.
 */
export function runningAgent(reply: unknown): AgentProcess | null | undefined {
  if (!isObject(reply) || !("agent" in reply)) return undefined;
  const { agent } = reply;
  if (agent === null) return null;
  if (!isObject(agent) || !isAgentKind(agent.kind) || !isCount(agent.pid) || !isCount(agent.start_time)) return undefined;
  const found: AgentProcess = { kind: agent.kind, pid: agent.pid, startTime: agent.start_time };
  if (isCount(agent.started_at_ms)) found.startedAtMs = agent.started_at_ms;
  return found;
}

export function sameProcess(a: AgentProcess | null, b: AgentProcess): boolean {
  return a !== null && a.kind === b.kind && a.pid === b.pid && a.startTime === b.startTime;
}

/** The session id of a Claude process's own record (`get_claude_process_session`), if any. */
export function claudeProcessSessionId(reply: unknown): string | null {
  return isObject(reply) && isSafeAgentId(reply.session_id) ? reply.session_id : null;
}

/** Claude's record of a process as the page uses it, or null when the reply is not one. */
export function claudeProcessRecord(reply: unknown): ClaudeProcessSession | null {
  if (!isObject(reply) || !isSafeAgentId(reply.session_id) || typeof reply.status !== "string") return null;
  const updated = reply.updated_at;
  if (typeof updated !== "number" && typeof updated !== "string") return null;
  return { session_id: reply.session_id, cwd: typeof reply.cwd === "string" ? reply.cwd : "", status: reply.status, updated_at: updated };
}

/** The safe session ids of a list of records (Codex threads, Gemini chats, …), in the core's order. */
export function sessionIdsOf(reply: unknown): string[] {
  if (!Array.isArray(reply)) return [];
  return reply.flatMap((record: unknown) => (isObject(record) && isSafeAgentId(record.session_id) ? [record.session_id] : []));
}

/** The id of a history lookup that answers one id (`get_claude_latest_session_after`). */
export function latestSessionId(reply: unknown): string | null {
  return isSafeAgentId(reply) ? reply : null;
}
