// @vitest-environment jsdom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, expect, it } from "vitest";
import { settle } from "../workspace/fakeBridge";
import VoiceControls from "./VoiceControls";
import { VoiceModel } from "./voiceModel";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;
let model: VoiceModel;

function draw() {
  act(() => root.render(<VoiceControls state={model.getState()} model={model} />));
}

const controls = () =>
  [...host.children].map((e) => ({
    tag: e.tagName.toLowerCase(),
    className: e.className,
    tooltip: e.getAttribute("data-tooltip"),
    disabled: (e as HTMLButtonElement).disabled ?? false,
    text: e.tagName === "SPAN" || e.tagName === "DIV" ? e.textContent : "",
  }));

beforeEach(() => {
  host = document.body.appendChild(document.createElement("div"));
  root = createRoot(host);
  model = new VoiceModel({
    invoke: async () => null,
    shortcuts: { register: async () => {}, unregister: async () => {}, isRegistered: async () => false },
    storage: { getItem: () => null, setItem: () => {} },
    prompt: () => "CommandOrControl+Shift+K",
    createController: () => ({ start: () => Promise.reject(new Error("Missing ORVANE_GEMINI_API_KEY")), stop: async () => {} }),
    log: () => {},
    logError: () => {},
  });
  model.subscribe(draw);
  draw();
});

afterEach(() => {
  act(() => root.unmount());
  host.remove();
});

it("shows the chip, the two switches, the microphone and the shortcut button in order", () => {
  expect(controls()).toEqual([
    { tag: "div", className: "fn-indicator has-tooltip active", tooltip: "Active shortcut", disabled: false, text: "Fn✓" },
    { tag: "button", className: "icon-btn kill-btn has-tooltip", tooltip: "Disable voice + hotkeys", disabled: false, text: "" },
    { tag: "button", className: "icon-btn speaker-btn has-tooltip active", tooltip: "Mute speaker", disabled: false, text: "" },
    { tag: "button", className: "icon-btn mic-btn has-tooltip", tooltip: "Start voice control", disabled: false, text: "" },
    { tag: "button", className: "icon-btn has-tooltip", tooltip: "Set shortcut", disabled: false, text: "" },
  ]);
  expect(host.querySelector(".fn-check")!.textContent).toBe("✓");
  expect(host.querySelectorAll("button svg")).toHaveLength(4);
});

it("the buttons switch their states, tooltips and errors", async () => {
  const click = async (selector: string) => {
    await act(async () => {
      host.querySelector<HTMLElement>(selector)!.click();
      await settle();
    });
  };
  await click(".mic-btn");
  expect(host.querySelector(".voice-error")!.textContent).toBe("Missing ORVANE_GEMINI_API_KEY");
  expect(host.querySelector(".mic-btn")!.className).not.toContain("active");

  await click(".speaker-btn");
  expect(controls()[2]).toMatchObject({ className: "icon-btn speaker-btn has-tooltip", tooltip: "Unmute speaker" });

  await click(".kill-btn");
  expect(controls()[1]).toMatchObject({ className: "icon-btn kill-btn has-tooltip active", tooltip: "Enable voice + hotkeys" });
  expect(controls()[3]).toMatchObject({ disabled: true });

  await click(".icon-btn:not(.kill-btn):not(.speaker-btn):not(.mic-btn)");
  expect(controls()[0]).toMatchObject({ className: "fn-indicator has-tooltip", text: "CommandOrControl+Shift+K✓" });
  act(() => model.onFnHotkeyError(7));
  expect([...host.querySelectorAll(".voice-error")].map((e) => e.textContent)).toEqual([
    "Missing ORVANE_GEMINI_API_KEY",
    "Fn hotkey error",
  ]);
});
