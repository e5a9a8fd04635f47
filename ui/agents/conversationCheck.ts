// Whether an agent conversation can be resumed, as the core finds it on disk: a Claude
// transcript, a Codex thread row or rollout, a Gemini chat holding a user message.
import type { Invoke } from "../workspace/types";
import type { AgentKind } from "./agentKinds";

/** The core's answer; null when it could not be had (failure or an unexpected reply). */
export type Resumability = { resumable: true } | { resumable: false; reason: string } | null;

export async function checkConversation(
  invoke: Invoke,
  kind: AgentKind,
  projectPath: string,
  sessionId: string,
): Promise<Resumability> {
  const reply = await invoke("check_agent_conversation", { kind, projectPath, sessionId }).catch(() => null);
  if (reply === null || typeof reply !== "object") return null;
  const { resumable, reason } = reply as { resumable?: unknown; reason?: unknown };
  if (resumable === true) return { resumable: true };
  if (resumable === false) return { resumable: false, reason: typeof reason === "string" && reason !== "" ? reason : "no reason given" };
  return null;
}
