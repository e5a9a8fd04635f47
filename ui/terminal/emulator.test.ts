import { afterEach, describe, expect, it, vi } from "vitest";
import { openLinkInBrowser } from "./emulator";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("openLinkInBrowser", () => {
  it("asks the window shell to open the link, never a new web view window", async () => {
    const postMessage = vi.fn(async () => null);
    const open = vi.fn();
    vi.stubGlobal("window", { webkit: { messageHandlers: { orvaneShell: { postMessage } } }, open });
    openLinkInBrowser("https://example.com/a?b=1");
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalledWith({ op: "openUrl", url: "https://example.com/a?b=1" }));
    expect(open).not.toHaveBeenCalled();
  });

  it("logs instead of throwing when there is no window shell", async () => {
    vi.stubGlobal("window", {});
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(() => openLinkInBrowser("https://example.com")).not.toThrow();
    await vi.waitFor(() => expect(error).toHaveBeenCalledWith("open link failed", "the window shell is not available"));
  });
});
