// The messages between the page and the search worker.
import type { JoinedLines } from "./joinedLines";
import type { QueryOptions } from "./matchLines";
import type { PackedResults } from "./packedResults";
import type { SearchSource } from "./searchIndex";

export type ToSearchWorker =
  /**
   * The lines a session's log on the page already made, joined as the worker keeps them, and
   * its unfinished line: plain text that needs no converting again. They replace what the
   * worker held for the session; output sent after them follows them.
   */
  | { type: "log"; sessionId: string; lines: JoinedLines; tail: string }
  /** Output chunks in arrival order, as [session id, raw text] pairs. */
  | { type: "output"; chunks: [string, string][] }
  | { type: "forgetOutput"; sessionId: string }
  | { type: "file"; windowId: string; text: string }
  | { type: "forgetFile"; windowId: string }
  | { type: "search"; request: number; sources: SearchSource[]; options: QueryOptions };

export type FromSearchWorker =
  /**
   * The matching has begun at `at` (milliseconds since the epoch): the time budget runs from
   * here. Each window's new output is made into lines just before its own matching.
   */
  | { type: "started"; request: number; at: number }
  /** The matching goes on at `at`: it finished another window's text, or more of its lines. The budget starts again. */
  | { type: "progress"; request: number; at: number }
  /** One entry per source asked, packed; `took`: the matching's time in milliseconds, making new output into lines included. */
  | { type: "results"; request: number; packed: PackedResults; took: number }
  | { type: "failed"; request: number; error: string };
