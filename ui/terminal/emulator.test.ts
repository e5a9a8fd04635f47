import { afterEach, describe, expect, it, vi } from "vitest";
import { createEmulator, EMULATOR_OPTIONS, openLinkInBrowser } from "./emulator";
import { createScrollbackSetting } from "./scrollbackSetting";

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("openLinkInBrowser", () => {
  it("asks the window shell to open the link, never a new web view window", async () => {
    const postMessage = vi.fn(async () => null);
    const open = vi.fn();
    vi.stubGlobal("window", { orvaneBridge: { shell: postMessage }, open });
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

describe("links that programs print with a hidden target", () => {
  it("go to the window shell, which opens them in the system browser", async () => {
    const postMessage = vi.fn(async () => null);
    vi.stubGlobal("window", { orvaneBridge: { shell: postMessage } });
    const range = { start: { x: 1, y: 1 }, end: { x: 4, y: 1 } };
    EMULATOR_OPTIONS.linkHandler!.activate(new Event("click") as MouseEvent, "https://example.com/docs", range);
    await vi.waitFor(() => expect(postMessage).toHaveBeenCalledWith({ op: "openUrl", url: "https://example.com/docs" }));
  });

  it("are offered only for http and https targets", () => {
    expect(EMULATOR_OPTIONS.linkHandler?.allowNonHttpProtocols).toBe(false);
  });
});

describe("the emulator's fonts", () => {
  it("end with the colour emoji fonts, after the monospace ones", () => {
    const families = EMULATOR_OPTIONS.fontFamily!.split(",").map((family) => family.trim());
    expect(families[0]).toBe('"IBM Plex Mono"');
    expect(families.slice(-4)).toEqual(["monospace", '"Noto Color Emoji"', '"Apple Color Emoji"', '"Segoe UI Emoji"']);
  });
});

describe("the emulator's scrollback", () => {
  it("starts at the setting, follows its changes while it lives, and stops following once disposed", () => {
    const setting = createScrollbackSetting(null);
    setting.set(2500);
    const first = createEmulator(setting);
    const second = createEmulator(setting);
    expect(first.term.options.scrollback).toBe(2500);
    setting.set(40000);
    expect([first.term.options.scrollback, second.term.options.scrollback]).toEqual([40000, 40000]);
    first.term.dispose();
    setting.set(700);
    expect([first.term.options.scrollback, second.term.options.scrollback]).toEqual([40000, 700]);
    second.term.dispose();
  });
});
