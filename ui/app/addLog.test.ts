import { describe, expect, it } from "vitest";
import { makeAddLog } from "./addLog";

/** What the core would print for each log_frontend call it receives. */
function fixture(failing = false) {
  const printed: string[] = [];
  const pending: (() => void)[] = [];
  const send = async (cmd: string, args: Record<string, unknown>) => {
    expect(cmd).toBe("log_frontend");
    printed.push(`[FRONTEND] ${args.message as string}\n`);
    if (failing) throw "bridge down";
    return null;
  };
  const addLog = makeAddLog(send, (flush) => pending.push(flush));
  const turn = () => pending.splice(0).forEach((flush) => flush());
  return { printed, addLog, turn };
}

describe("page log function", () => {
  it.each([
    { name: "one line", lines: ["App mounted"] },
    { name: "many lines in one turn", lines: ["IPC_RECV abcde len=10", "IPC_RECV abcde len=20", "FLUSH abcde wrote 30 chars"] },
    { name: "empty and multi-line messages kept verbatim", lines: ["", "two\nlines", "  spaced  "] },
  ])("prints exactly what one call per line would print: $name", ({ lines }) => {
    const { printed, addLog, turn } = fixture();
    lines.forEach((line) => addLog(line));
    expect(printed).toEqual([]);
    turn();
    expect(printed.join("")).toBe(lines.map((l) => `[FRONTEND] ${l}\n`).join(""));
    expect(printed).toHaveLength(1);
  });

  it("starts a new call for lines logged in a later turn", () => {
    const { printed, addLog, turn } = fixture();
    addLog("a");
    turn();
    addLog("b");
    turn();
    expect(printed).toEqual(["[FRONTEND] a\n", "[FRONTEND] b\n"]);
  });

  it("ignores a failing bridge", async () => {
    const { addLog, turn } = fixture(true);
    addLog("x");
    expect(() => turn()).not.toThrow();
    await Promise.resolve();
  });
});
