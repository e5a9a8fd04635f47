import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";

let transport: typeof import("./transport");
const deliver = (batch: string) => transport.deliver(batch);

beforeAll(async () => {
  vi.stubGlobal("window", {});
  transport = await import("./transport");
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

/** A stand-in for the window shell's two message handlers, answering from `answers`. */
function fakeShell(answers: Record<string, (message: Record<string, unknown>) => Promise<unknown>>) {
  const posted: [string, unknown][] = [];
  const post = (name: string) => (message: Record<string, unknown>) => {
    posted.push([name, message]);
    const answer = answers[name];
    return answer ? answer(message) : Promise.reject("no handler");
  };
  (window as { orvaneBridge?: unknown }).orvaneBridge = { command: post("orvane"), shell: post("orvaneShell") };
  return posted;
}

describe("replies", () => {
  afterEach(() => delete (window as { orvaneBridge?: unknown }).orvaneBridge);

  it("decodes the core's JSON text, keeping the key order the core built", async () => {
    const text = '[{"path":"/p","name":"p","last_used":3},{"name":"a","path":"/p/a","is_dir":false}]';
    fakeShell({ orvane: async () => text });
    const reply = (await transport.postCommand("list_saved_projects", {})) as object[];
    expect(reply.map((record) => Object.keys(record))).toEqual([["path", "name", "last_used"], ["name", "path", "is_dir"]]);
  });

  it.each([
    ["a message string", () => Promise.reject("no such file"), "no such file"],
    ["an error object", () => Promise.reject(new Error("gone")), "gone"],
  ])("rejects with the plain message for %s", async (_name, answer, message) => {
    fakeShell({ orvane: answer });
    await expect(transport.postCommand("read_file_text", {})).rejects.toBe(message);
  });

  it("decodes the shell's own replies as well", async () => {
    const posted = fakeShell({ orvaneShell: async () => "true" });
    await expect(transport.postShellMessage({ op: "shortcut.isRegistered" })).resolves.toBe(true);
    expect(posted).toEqual([["orvaneShell", { op: "shortcut.isRegistered" }]]);
  });
});

describe("pulling events", () => {
  afterEach(() => delete (window as { orvaneBridge?: unknown }).orvaneBridge);

  it("asks for the next batch while one waits to be taken in, holds no more than two, and stops when the shell refuses", async () => {
    const { seen, stop } = record();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    let open!: () => void;
    const held = new Promise<void>((resolve) => (open = resolve));
    transport.setDeliveryGate((_name, payload) => (payload === 2 ? held : null));
    const batches = [batch(["a", 1], ["b", 2]), batch(["a", 3])];
    const posted = fakeShell({
      orvaneShell: async () => (batches.length ? batches.shift() : Promise.reject("the page is gone")),
    });
    const pulling = transport.pullEvents();
    await vi.waitFor(() => expect(posted).toHaveLength(2));
    await new Promise((resolve) => setTimeout(resolve, 10));
    // The second batch is here, but waits behind the first; nothing more is asked for.
    expect(seen).toEqual([1]);
    expect(posted).toHaveLength(2);
    open();
    await pulling;
    expect(seen).toEqual([1, 2, 3]);
    expect(posted).toEqual(Array(3).fill(["orvaneShell", { op: "events" }]));
    expect(error).toHaveBeenCalledWith("event channel closed", "the page is gone");
    stop();
  });
});
