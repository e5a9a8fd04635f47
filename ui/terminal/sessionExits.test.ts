import { afterEach, describe, expect, it, vi } from "vitest";
import { registerTerminalOutput, resetOutputPipeline, setOutputPipelineHooks, forgetSessionOutput } from "./outputPipeline";
import { exitNotice, listenForSessionExits, pressesEnter } from "./sessionExits";

const bridge = vi.hoisted(() => ({ listen: vi.fn(), invoke: vi.fn() }));
vi.mock("../bridge", () => bridge);

type Handler = (event: { payload: unknown }) => void;

/** Subscribes and returns the handler the bridge was given, with what it told. */
async function subscribed() {
  let handler: Handler | null = null;
  bridge.listen.mockImplementation(async (_event: string, h: Handler) => {
    handler = h;
    return () => {};
  });
  const exits: [string, number][] = [];
  await listenForSessionExits((id, code) => exits.push([id, code]));
  expect(bridge.listen).toHaveBeenCalledWith("terminal:exit", expect.any(Function));
  return { fire: (payload: unknown) => handler!({ payload }), exits };
}

/** An emulator stand-in registered for the session, written to at once. */
function emulatorFor(sessionId: string): string[] {
  const written: string[] = [];
  setOutputPipelineHooks({ requestFrame: (callback) => (callback(), 1), cancelFrame: () => {} });
  registerTerminalOutput(sessionId, { write: (data) => void written.push(data) });
  return written;
}

afterEach(() => {
  resetOutputPipeline();
  vi.restoreAllMocks();
});

describe("exitNotice", () => {
  it("names the code and offers a new shell on a line of its own", () => {
    expect(exitNotice(0)).toBe("\r\n[process exited with code 0 — press Enter to start a new shell]\r\n");
    expect(exitNotice(137)).toContain("code 137 —");
  });
});

describe("listenForSessionExits", () => {
  it("writes the notice into the session's terminal and tells the exit", async () => {
    const { fire, exits } = await subscribed();
    const written = emulatorFor("s1");
    fire({ id: "s1", code: 3 });
    expect(written).toEqual([exitNotice(3)]);
    expect(exits).toEqual([["s1", 3]]);
  });

  it("keeps the notice for a terminal whose emulator is not there yet", async () => {
    const { fire } = await subscribed();
    fire({ id: "s2", code: 1 });
    expect(emulatorFor("s2")).toEqual([exitNotice(1)]);
  });

  it("writes nothing for a session the page closed", async () => {
    const { fire } = await subscribed();
    forgetSessionOutput("s3");
    fire({ id: "s3", code: 0 });
    expect(emulatorFor("s3")).toEqual([]);
  });

  it.each([null, "s1", { id: "s1" }, { id: 4, code: 0 }, { id: "s1", code: 1.5 }, { id: "s1", code: "0" }])(
    "ignores the malformed payload %j",
    async (payload) => {
      const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
      const { fire, exits } = await subscribed();
      const written = emulatorFor("s1");
      fire(payload);
      expect(exits).toEqual([]);
      expect(written).toEqual([]);
      expect(warn).toHaveBeenCalled();
    },
  );
});

describe("pressesEnter", () => {
  it.each([
    ["\r", true],
    ["ls\r", true],
    ["ls", false],
    ["\n", false],
    ["", false],
  ])("%j → %s", (data, expected) => {
    expect(pressesEnter(data)).toBe(expected);
  });
});
