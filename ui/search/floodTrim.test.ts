import { describe, expect, it } from "vitest";
import { LOG_LINE_CAP, OutputLog } from "../terminal/outputLog";
import { toSearchText } from "../terminal/plainText";
import { trimFloods } from "./floodTrim";

/** `count` numbered lines of session `id`, from line `from`, in chunks of `perChunk` lines. */
function lines(id: string, from: number, count: number, perChunk: number, end = "\n"): [string, string][] {
  const chunks: [string, string][] = [];
  for (let at = from; at < from + count; at += perChunk) {
    let text = "";
    for (let n = at; n < Math.min(at + perChunk, from + count); n++) text += `\x1b[3${n % 8}m${id} line ${n}\x1b[0m padding padding padding${end}`;
    chunks.push([id, text]);
  }
  return chunks;
}

/** Interleaves the sessions' chunks one by one, in order within each. */
function interleave(...lists: [string, string][][]): [string, string][] {
  const out: [string, string][] = [];
  for (let i = 0; lists.some((list) => i < list.length); i++) for (const list of lists) if (i < list.length) out.push(list[i]);
  return out;
}

/** What a search log fed `before` and then `batch` holds: each session's last lines and tail. */
function held(before: [string, string][], batch: [string, string][], ids: string[]) {
  const log = new OutputLog(toSearchText);
  for (const [id, text] of [...before, ...batch]) log.append(id, text);
  return ids.map((id) => [log.recent(id, LOG_LINE_CAP).lines, log.all(id)?.tail]);
}

describe("trimFloods", () => {
  it.each([
    { name: "a quiet batch", before: [], batch: interleave(lines("a", 0, 30, 3), lines("b", 0, 10, 1)), keptAll: true },
    { name: "a flood under the size that is counted", before: [], batch: lines("a", 0, 900, 100), keptAll: true },
    { name: "a flood of one session", before: lines("a", 0, 500, 50), batch: lines("a", 500, 9000, 120), keptAll: false },
    {
      name: "a flood next to a quiet session, whose every chunk stays",
      before: lines("b", 0, 40, 4),
      batch: interleave(lines("a", 0, 8000, 100), lines("b", 40, 30, 1)),
      keptAll: false,
    },
    { name: "a flood of carriage-return line ends", before: [], batch: lines("a", 0, 6000, 200, "\r\n"), keptAll: false },
    { name: "a flood with an unfinished last line", before: [], batch: [...lines("a", 0, 7000, 100), ["a", "prompt$ "]], keptAll: false },
  ])("$name: the search log holds the same lines as when fed everything", ({ before, batch, keptAll }) => {
    const trimmed = trimFloods(batch);
    expect(trimmed.length === batch.length).toBe(keptAll);
    // What is kept keeps its order, and is a part of the batch.
    let from = 0;
    for (const chunk of trimmed) {
      from = batch.indexOf(chunk, from) + 1;
      expect(from).toBeGreaterThan(0);
    }
    expect(held(before, trimmed, ["a", "b"])).toEqual(held(before, batch, ["a", "b"]));
  });

  it("keeps only about a log's worth of a flood", () => {
    const batch = lines("a", 0, 20000, 100);
    const kept = trimFloods(batch);
    expect(kept).toEqual(batch.slice(-Math.ceil((LOG_LINE_CAP + 1) / 100)));
  });
});
