import { describe, expect, it } from "vitest";
import {
  clampSessionsHeight,
  DEFAULT_SESSIONS_HEIGHT,
  keepSessionsHeight,
  MIN_SESSIONS_HEIGHT,
  MIN_TREE_HEIGHT,
  SESSIONS_HEIGHT_KEY,
  storedSessionsHeight,
} from "./sessionsHeight";

describe("sessions height", () => {
  it.each([
    { case: "within bounds", height: 300, free: 800, expected: 300 },
    { case: "too small", height: 10, free: 800, expected: MIN_SESSIONS_HEIGHT },
    { case: "leaving the tree too little", height: 790, free: 800, expected: 800 - MIN_TREE_HEIGHT },
    { case: "a sidebar too short for both", height: 300, free: 100, expected: MIN_SESSIONS_HEIGHT },
    { case: "a sidebar not yet measured", height: 640, free: Infinity, expected: 640 },
    { case: "a fraction from a drag", height: 200.4, free: 800, expected: 200 },
  ])("is kept in bounds: $case", ({ height, free, expected }) => {
    expect(clampSessionsHeight(height, free)).toBe(expected);
  });

  it.each([
    { case: "nothing kept", kept: null, expected: DEFAULT_SESSIONS_HEIGHT },
    { case: "a height", kept: "340", expected: 340 },
    { case: "not a number", kept: "tall", expected: DEFAULT_SESSIONS_HEIGHT },
    { case: "zero", kept: "0", expected: DEFAULT_SESSIONS_HEIGHT },
    { case: "negative", kept: "-20", expected: DEFAULT_SESSIONS_HEIGHT },
  ])("reads what was kept: $case", ({ kept, expected }) => {
    expect(storedSessionsHeight({ getItem: (key) => (key === SESSIONS_HEIGHT_KEY ? kept : null) })).toBe(expected);
  });

  it("keeps a chosen height, and a refused storage loses only the choice", () => {
    const stored = new Map<string, string>();
    keepSessionsHeight({ setItem: (key, value) => void stored.set(key, value) }, 333.6);
    expect(stored.get(SESSIONS_HEIGHT_KEY)).toBe("334");
    expect(() =>
      keepSessionsHeight(
        {
          setItem: () => {
            throw new Error("QuotaExceededError");
          },
        },
        300,
      ),
    ).not.toThrow();
    expect(storedSessionsHeight(undefined)).toBe(DEFAULT_SESSIONS_HEIGHT);
  });
});
