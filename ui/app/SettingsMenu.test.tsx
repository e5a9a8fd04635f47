// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import SettingsMenu from "./SettingsMenu";
import { createScrollbackSetting, type ScrollbackSetting } from "../terminal/scrollbackSetting";

let container: HTMLDivElement;
let root: Root;
let setting: ScrollbackSetting;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  container = document.body.appendChild(document.createElement("div"));
  root = createRoot(container);
  setting = createScrollbackSetting(null);
  act(() => root.render(<SettingsMenu scrollback={setting} />));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const panel = () => container.querySelector(".settings-panel");
const input = () => container.querySelector<HTMLInputElement>(".settings-panel input")!;

function openAndType(text: string) {
  act(() => container.querySelector<HTMLButtonElement>(".settings-menu > .btn")!.click());
  // React tracks the input's value; set it through the native setter so the change is seen.
  const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setValue.call(input(), text);
    input().dispatchEvent(new Event("input", { bubbles: true }));
  });
  act(() => panel()!.querySelector<HTMLButtonElement>("button[type=submit]")!.click());
}

describe("the settings panel", () => {
  it("opens with the current scrollback and applies a new one", () => {
    act(() => container.querySelector<HTMLButtonElement>(".settings-menu > .btn")!.click());
    expect(input().value).toBe("10000");
    act(() => panel()!.querySelector<HTMLButtonElement>("button[type=button]")!.click());
    expect(panel()).toBeNull();
    openAndType("25000");
    expect([setting.get(), panel()]).toEqual([25000, null]);
  });

  it.each(["12", "lots", ""])("keeps the panel open with a message for %j and changes nothing", (text) => {
    openAndType(text);
    expect(setting.get()).toBe(10000);
    expect(panel()!.querySelector(".settings-error")!.textContent).toBe(
      "Scrollback must be a whole number of lines from 100 to 100000.",
    );
  });
});
