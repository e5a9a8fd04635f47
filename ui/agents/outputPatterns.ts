// What agent tracking recognises in typed command lines and in a terminal's plain-text output.
import { AGENT_KINDS, type AgentKind } from "./agentKinds";

/** The agent a submitted line starts: its name, case-sensitive, as the line's first word. */
export function commandAgentKind(line: string): AgentKind | null {
  const trimmed = line.trim();
  return AGENT_KINDS.find((kind) => trimmed === kind || trimmed.startsWith(`${kind} `)) ?? null;
}

/**
 * A printed id: its label, then a token and, when the token ends its line, the token that
 * starts the next line (a soft wrap of a narrow window leaves the rest of the id there), read
 * without being taken so that the next line can hold a label of its own.
 */
const PRINTED_ID = /(?:Session\s*ID|session_id)\s*[:=]\s*([A-Za-z0-9._:-]+)(?:\n(?=([A-Za-z0-9._:-]+)))?/gi;
/** All three agents name their sessions with UUIDs: the one shape that tells a whole id from a cut one. */
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

/**
 * The last session id the text shows, when it is whole: as printed, or joined with the start
 * of the next line when the line wrap cut it. Null when there is none or the last one is not a
 * whole id (cut with the rest missing, or run into other text): an earlier one may be stale.
 */
export function printedSessionId(text: string): string | null {
  const last = [...text.matchAll(PRINTED_ID)].at(-1);
  if (!last) return null;
  const [, head, next] = last;
  if (UUID.test(head)) return head;
  return next !== undefined && UUID.test(head + next) ? head + next : null;
}
