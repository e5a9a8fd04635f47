import { describe, expect, it, vi } from "vitest";
import { createScrollbackSetting, DEFAULT_SCROLLBACK, parseScrollback, SCROLLBACK_KEY } from "./scrollbackSetting";

const storeWith = (value: string | null) => {
  const items = new Map<string, string>(value === null ? [] : [[SCROLLBACK_KEY, value]]);
  return { getItem: vi.fn((key: string) => items.get(key) ?? null), setItem: vi.fn((key: string, v: string) => void items.set(key, v)), items };
};

describe("the scrollback setting", () => {
  it.each([
    ["10000", 10000],
    [" 250 ", 250],
    ["100", 100],
    ["100000", 100000],
    ["99", null],
    ["100001", null],
    ["1e4", null],
    ["12.5", null],
    ["-500", null],
    ["", null],
    ["lots", null],
  ])("reads %j as %s", (text, lines) => {
    expect(parseScrollback(text)).toBe(lines);
  });

  it.each([
    ["nothing stored", null, DEFAULT_SCROLLBACK],
    ["a stored count", "2500", 2500],
    ["a stored count out of range", "5", DEFAULT_SCROLLBACK],
    ["something else stored", "many", DEFAULT_SCROLLBACK],
  ])("starts from %s", (_name, stored, lines) => {
    expect(createScrollbackSetting(storeWith(stored)).get()).toBe(lines);
    expect(DEFAULT_SCROLLBACK).toBe(10000);
  });

  it("keeps a new count, stores it and tells every listener until it unsubscribes", () => {
    const store = storeWith(null);
    const setting = createScrollbackSetting(store);
    const first = vi.fn();
    const second = vi.fn();
    setting.subscribe(first);
    const stopSecond = setting.subscribe(second);
    expect(setting.set(20000)).toBe(true);
    stopSecond();
    expect(setting.set(3000)).toBe(true);
    expect([setting.get(), store.items.get(SCROLLBACK_KEY)]).toEqual([3000, "3000"]);
    expect(first.mock.calls).toEqual([[20000], [3000]]);
    expect(second.mock.calls).toEqual([[20000]]);
  });

  it("refuses a count out of range and changes nothing", () => {
    const store = storeWith("4000");
    const setting = createScrollbackSetting(store);
    const listener = vi.fn();
    setting.subscribe(listener);
    expect([setting.set(50), setting.set(Number.NaN), setting.set(1.5)]).toEqual([false, false, false]);
    expect([setting.get(), store.setItem.mock.calls.length, listener.mock.calls.length]).toEqual([4000, 0, 0]);
  });

  it("works when storage throws", () => {
    const broken = { getItem: () => { throw new Error("denied"); }, setItem: () => { throw new Error("full"); } };
    const setting = createScrollbackSetting(broken);
    expect(setting.get()).toBe(DEFAULT_SCROLLBACK);
    expect(setting.set(500)).toBe(true);
    expect(setting.get()).toBe(500);
  });
});
