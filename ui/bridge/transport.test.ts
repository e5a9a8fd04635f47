import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";

type Deliver = (batch: string) => Promise<void> | undefined;
let deliver: Deliver;
let transport: typeof import("./transport");

beforeAll(async () => {
  vi.stubGlobal("window", {});
  transport = await import("./transport");
  deliver = (window as unknown as { __orvaneDeliver: Deliver }).__orvaneDeliver;
});

afterEach(() => {
  transport.setDeliveryGate(null);
  vi.useRealTimers();
});

/** Listens to "a" and "b", recording each payload in arrival order. */
function record() {
  const seen: unknown[] = [];
  const stops = ["a", "b"].map((name) => transport.addRawListener(name, (payload) => void seen.push(payload)));
  return { seen, stop: () => stops.forEach((stop) => stop()) };
}

const batch = (...events: [string, unknown][]) => JSON.stringify(events);

describe("event delivery", () => {
  it("hands every event on in order and answers at once when nothing waits", () => {
    const { seen, stop } = record();
    expect(deliver(batch(["a", 1], ["other", 2], ["b", 3], ["a", 4]))).toBeUndefined();
    expect(seen).toEqual([1, 3, 4]);
    stop();
  });

  it("keeps going after a listener throws", () => {
    const { seen, stop } = record();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const stopThrowing = transport.addRawListener("a", () => {
      throw new Error("broken");
    });
    deliver(batch(["a", 1], ["b", 2]));
    expect(seen).toEqual([1, 2]);
    expect(error).toHaveBeenCalledWith("event listener failed", "a", expect.any(Error));
    stopThrowing();
    stop();
  });

  it("stops at an event the gate holds, and goes on in order once it opens", async () => {
    const { seen, stop } = record();
    let open!: () => void;
    const held = new Promise<void>((resolve) => (open = resolve));
    transport.setDeliveryGate((_name, payload) => (payload === 2 ? held : null));
    const answer = deliver(batch(["a", 1], ["b", 2], ["a", 3]));
    expect(answer).toBeInstanceOf(Promise);
    expect(seen).toEqual([1]);
    open();
    await answer;
    expect(seen).toEqual([1, 2, 3]);
    stop();
  });

  it("hands a held event on after 100 ms even when the gate never opens", async () => {
    vi.useFakeTimers();
    const { seen, stop } = record();
    transport.setDeliveryGate(() => new Promise<void>(() => {}));
    const answer = deliver(batch(["a", 1], ["a", 2]));
    await vi.advanceTimersByTimeAsync(99);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(seen).toEqual([1]);
    await vi.advanceTimersByTimeAsync(100);
    await answer;
    expect(seen).toEqual([1, 2]);
    stop();
  });
});
