import { describe, expect, it } from "vitest";
import { nextTask } from "./nextTask";

describe("nextTask", () => {
  it("runs each action later, once, in the order given", async () => {
    const ran: string[] = [];
    nextTask(() => ran.push("a"));
    nextTask(() => ran.push("b"));
    expect(ran).toEqual([]);
    await new Promise<void>((resolve) => nextTask(resolve));
    expect(ran).toEqual(["a", "b"]);
    await new Promise<void>((resolve) => nextTask(resolve));
    expect(ran).toEqual(["a", "b"]);
  });
});
