import { expect, it } from "vitest";
import { savedProjectItems } from "./savedProjects";

it("keeps the core's order and reads a missing or null last_used as 0", () => {
  expect(
    savedProjectItems([
      { path: "/b", name: "b", last_used: 20 },
      { path: "/a", name: "a" },
      { path: "/c", name: "c", last_used: null },
    ]),
  ).toEqual([
    { path: "/b", name: "b", lastUsed: 20 },
    { path: "/a", name: "a", lastUsed: 0 },
    { path: "/c", name: "c", lastUsed: 0 },
  ]);
});
