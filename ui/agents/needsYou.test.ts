import { describe, expect, it } from "vitest";
import type { AgentState } from "./agentState";
import { needsYouCount, nextNeedingWindow } from "./needsYou";
import { loadNotificationsEnabled, saveNotificationsEnabled } from "./notificationSetting";

const windows = [{ id: "a" }, { id: "b" }, { id: "c" }, { id: "d" }];
const states = new Map<string, AgentState>([
  ["a", "needs you"],
  ["b", "working"],
  ["c", "needs you"],
  ["d", "done"],
]);

describe("windows that need you", () => {
  it("counts them", () => {
    expect(needsYouCount(states)).toBe(2);
    expect(needsYouCount(new Map())).toBe(0);
  });

  it.each([
    [null, "a"],
    ["a", "c"],
    ["b", "c"],
    ["c", "a"],
    ["d", "a"],
    ["gone", "a"],
  ])("after %s comes %s", (active, next) => {
    expect(nextNeedingWindow(windows, states, active)).toBe(next);
  });

  it("none waiting, none next", () => {
    expect(nextNeedingWindow(windows, new Map([["a", "done"]]), "a")).toBeNull();
    expect(nextNeedingWindow([], states, null)).toBeNull();
  });
});

describe("notifications switch", () => {
  it("is on by default, remembers off, and survives a refusing store", () => {
    const store = new Map<string, string>();
    const storage = { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => void store.set(k, v) };
    expect(loadNotificationsEnabled(storage)).toBe(true);
    saveNotificationsEnabled(storage, false);
    expect(loadNotificationsEnabled(storage)).toBe(false);
    const refusing = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("full"); } };
    expect(loadNotificationsEnabled(refusing)).toBe(true);
    expect(() => saveNotificationsEnabled(refusing, false)).not.toThrow();
    expect(loadNotificationsEnabled(null)).toBe(true);
  });
});
