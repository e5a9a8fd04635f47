import { describe, expect, it, vi } from "vitest";
import { warmMediaPlayer } from "./mediaWarmup";

function fixture(reply: () => Promise<unknown>) {
  const idle: (() => void)[] = [];
  const deps = {
    invoke: vi.fn(reply),
    whenIdle: vi.fn((task: () => void) => void idle.push(task)),
    askPlayer: vi.fn(),
  };
  return { deps, idle };
}

describe("warmMediaPlayer", () => {
  it("asks the player only once the core has started the framework and the page is idle", async () => {
    let started!: () => void;
    const { deps, idle } = fixture(() => new Promise<unknown>((resolve) => (started = () => resolve(null))));
    const warm = warmMediaPlayer(deps);
    expect(deps.invoke).toHaveBeenCalledWith("prepare_media");
    await Promise.resolve();
    expect(deps.whenIdle).not.toHaveBeenCalled();

    started();
    await vi.waitFor(() => expect(idle).toHaveLength(1));
    expect(deps.askPlayer).not.toHaveBeenCalled();
    idle[0]();
    await warm;
    expect(deps.askPlayer).toHaveBeenCalledTimes(1);
  });

  it("rejects with the core's message and leaves the player alone when the framework cannot start", async () => {
    const { deps } = fixture(() => Promise.reject("the media framework could not start: no plugins"));
    await expect(warmMediaPlayer(deps)).rejects.toBe("the media framework could not start: no plugins");
    expect(deps.whenIdle).not.toHaveBeenCalled();
    expect(deps.askPlayer).not.toHaveBeenCalled();
  });
});
