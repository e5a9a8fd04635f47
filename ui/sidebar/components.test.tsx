// @vitest-environment jsdom
import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { deferred, fakeBridge, makeWorkspace, settle } from "../workspace/fakeBridge";
import ProjectPicker from "./ProjectPicker";
import SessionsList from "./SessionsList";
import { sessionItems } from "./sessionItems";
import Sidebar from "./Sidebar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
let container: HTMLElement;

async function render(element: ReactElement) {
  container = document.body.appendChild(document.createElement("div"));
  root = createRoot(container);
  await act(async () => root!.render(element));
}

afterEach(() => {
  act(() => root?.unmount());
  container.remove();
  vi.restoreAllMocks();
});

const $ = (selector: string) => container.querySelector<HTMLElement>(selector);
const $$ = (selector: string) => [...container.querySelectorAll<HTMLElement>(selector)].map((e) => e.textContent);

async function click(element: HTMLElement | null, detail = 1) {
  await act(async () => {
    element!.dispatchEvent(new MouseEvent(detail === 2 ? "dblclick" : "click", { bubbles: true }));
    await settle();
  });
}

async function type(input: HTMLElement | null, value: string) {
  await act(async () => {
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setValue.call(input, value);
    input!.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const button = (label: string) => [...container.querySelectorAll("button")].find((b) => b.textContent === label)!;

describe("project picker", () => {
  it("without saved projects shows its title, subtitle, input row and home button but no list", async () => {
    await render(<ProjectPicker invoke={fakeBridge({ list_saved_projects: () => [] }).invoke} onOpenProject={() => {}} />);
    expect($(".project-title")?.textContent).toBeTruthy();
    expect($(".project-subtitle")?.textContent).toBeTruthy();
    expect($(".project-input-row .project-input")).not.toBeNull();
    expect(button("Use Home Folder")).toBeDefined();
    expect($(".project-list")).toBeNull();
  });

  it("opens a saved project in the core's order", async () => {
    const onOpen = vi.fn();
    const saved = [
      { path: "/w/new", name: "new", last_used: 9 },
      { path: "/w/old", name: "old", last_used: 1 },
    ];
    await render(<ProjectPicker invoke={fakeBridge({ list_saved_projects: () => saved }).invoke} onOpenProject={onOpen} />);
    expect($$(".project-item .project-name")).toEqual(["new", "old"]);
    await click(container.querySelectorAll<HTMLElement>(".project-item")[1]);
    expect(onOpen).toHaveBeenCalledWith("/w/old");
  });

  it("Open checks the typed folder: a rejected listing shows the error and opens nothing", async () => {
    const onOpen = vi.fn();
    const bridge = fakeBridge({ list_dir: ({ path }) => (path === "/ok" ? [] : Promise.reject("No such file")) });
    await render(<ProjectPicker invoke={bridge.invoke} onOpenProject={onOpen} />);

    await click(button("Open"));
    expect(bridge.argsOf("list_dir")).toEqual([]);

    await type($(".project-input"), "/missing");
    await click(button("Open"));
    expect($(".project-error")?.textContent).toBe("Folder not found");
    expect(onOpen).not.toHaveBeenCalled();

    await type($(".project-input"), "/ok");
    await click(button("Open"));
    expect(onOpen).toHaveBeenCalledWith("/ok");
    expect($(".project-error")).toBeNull();
  });

  it.each([
    { case: "Enter on a folder that lists opens it", key: "Enter", path: "/ok", composing: false, opened: ["/ok"], error: null },
    { case: "Enter on a missing folder shows the error", key: "Enter", path: "/missing", composing: false, opened: [], error: "Folder not found" },
    { case: "Enter that ends an input method's composition does nothing", key: "Enter", path: "/ok", composing: true, opened: [], error: null },
    { case: "another key does nothing", key: "a", path: "/ok", composing: false, opened: [], error: null },
  ])("in the folder field: $case", async ({ key, path, composing, opened, error }) => {
    const onOpen = vi.fn();
    const bridge = fakeBridge({ list_dir: ({ path }) => (path === "/ok" ? [] : Promise.reject("No such file")) });
    await render(<ProjectPicker invoke={bridge.invoke} onOpenProject={onOpen} />);
    await type($(".project-input"), path);
    await act(async () => {
      $(".project-input")!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, isComposing: composing }));
      await settle();
    });
    expect(onOpen.mock.calls).toEqual(opened.map((p) => [p]));
    expect($(".project-error")?.textContent ?? null).toBe(error);
  });

  // The folder named on the command line goes through the same check as a typed one.
  it.each([
    { case: "a folder that lists", answer: () => "/w/proj", checked: true, opened: ["/w/proj"], input: "/w/proj", error: null },
    { case: "a folder that does not", answer: () => "/w/gone", checked: true, opened: [], input: "/w/gone", error: "Folder not found" },
    { case: "no folder", answer: () => null, checked: false, opened: [], input: "", error: null },
    { case: "a failed call", answer: () => Promise.reject("no such command"), checked: false, opened: [], input: "", error: null },
  ])("at start opens the command line's folder as if typed: $case", async ({ answer, checked, opened, input, error }) => {
    const onOpen = vi.fn();
    const bridge = fakeBridge({
      take_start_folder: answer,
      list_dir: ({ path }) => (path === "/w/proj" ? [] : Promise.reject("No such file")),
    });
    await render(<ProjectPicker invoke={bridge.invoke} onOpenProject={onOpen} />);
    await act(settle);
    expect(bridge.argsOf("list_dir")).toEqual(checked ? [{ path: input }] : []);
    expect(onOpen.mock.calls).toEqual(opened.map((path) => [path]));
    expect(($(".project-input") as HTMLInputElement).value).toBe(input);
    expect($(".project-error")?.textContent ?? null).toBe(error);
  });

  it("Use Home Folder opens the core's home folder, and a failure changes nothing", async () => {
    const onOpen = vi.fn();
    let home: string | null = null;
    const defaultRoot = () => home ?? Promise.reject("no home");
    await render(<ProjectPicker invoke={fakeBridge({ default_root: defaultRoot }).invoke} onOpenProject={onOpen} />);
    await click(button("Use Home Folder"));
    expect(onOpen).not.toHaveBeenCalled();
    home = "/home/ana";
    await click(button("Use Home Folder"));
    expect(onOpen).toHaveBeenCalledWith("/home/ana");
  });
});

describe("sessions list", () => {
  it("renumbers after a close and renames only with a non-blank answer", async () => {
    const ws = makeWorkspace(fakeBridge());
    for (let i = 0; i < 3; i++) await ws.spawnTerminal(0, 0);
    ws.openFileWindow("/p/a.md");
    ws.closeWindow("session-2");
    const draw = () => (
      <SessionsList
        sessions={sessionItems(ws.getState().windows, ws.getState().activeId)}
        onFocus={ws.focusWindow}
        onRename={ws.renameWindow}
      />
    );
    await render(draw());
    expect($$(".session-row")).toEqual(["1.term-1", "2.term-3"]);

    const prompt = vi.spyOn(window, "prompt").mockReturnValueOnce("   ").mockReturnValueOnce("  build  ");
    const row = container.querySelectorAll<HTMLElement>(".session-row")[1];
    await click(row, 2);
    expect(prompt).toHaveBeenCalledWith("Rename session", "term-3");
    expect(ws.getState().windows[1].name).toBe("term-3");
    await click(row, 2);
    expect(ws.getState().windows[1].name).toBe("build");

    await click(container.querySelector<HTMLElement>(".session-row"));
    expect(ws.getState().activeId).toBe("session-1");
  });

  it("puts each terminal's attention dot before its name, looked up by session", async () => {
    const ws = makeWorkspace(fakeBridge());
    for (let i = 0; i < 3; i++) await ws.spawnTerminal(0, 0);
    ws.updateWindow("session-3", { sessionId: "moved" });
    const attention = new Map([
      ["session-1", "bell" as const],
      ["session-2", "output" as const],
      ["session-3", "bell" as const],
    ]);
    await render(<SessionsList sessions={sessionItems(ws.getState().windows, null, attention)} onFocus={() => {}} onRename={() => {}} />);
    const rows = [...container.querySelectorAll(".session-row")].map((row) =>
      [...row.children].map((child) => child.className),
    );
    expect(rows).toEqual([
      ["session-index", "attention-dot bell", "session-name"],
      ["session-index", "attention-dot output", "session-name"],
      ["session-index", "session-name"],
    ]);
    expect($$(".session-row")).toEqual(["1.term-1", "2.term-2", "3.term-3"]);
  });

  it("shows No sessions when only file windows are open", async () => {
    const ws = makeWorkspace(fakeBridge());
    ws.openFileWindow("/p/a.md");
    await render(<SessionsList sessions={sessionItems(ws.getState().windows, null)} onFocus={() => {}} onRename={() => {}} />);
    expect($(".session-empty")?.textContent).toBe("No sessions");
    expect($(".session-row")).toBeNull();
  });
});

describe("sidebar tree", () => {
  it("lists the project, opens files with a highlight, and re-lists a folder on every expand", async () => {
    const srcListing = deferred<unknown>();
    const listings: Record<string, () => unknown> = {
      "/p": () => [
        { name: "src", path: "/p/src", is_dir: true },
        { name: "Makefile", path: "/p/Makefile", is_dir: false },
      ],
      "/p/src": () => srcListing.promise,
    };
    const bridge = fakeBridge({ list_dir: ({ path }) => listings[path as string]() });
    const onOpenFile = vi.fn();
    await render(
      <Sidebar
        invoke={bridge.invoke}
        projectPath="/p"
        onProjectPathChange={() => {}}
        onOpenFile={onOpenFile}
        sessions={[]}
        onFocusSession={() => {}}
        onRenameSession={() => {}}
        open
        onToggle={() => {}}
      />,
    );
    await act(settle);
    const rows = () => [...container.querySelectorAll<HTMLElement>(".tree-row:not(.root-row)")];
    expect(rows().map((r) => r.textContent)).toEqual(["▸src", "Makefile"]);
    expect(rows()[1].querySelector(".tree-icon")?.getAttribute("class")).toBe("tree-icon file");

    await click(rows()[1]);
    expect(onOpenFile).toHaveBeenCalledWith("/p/Makefile");
    expect(rows()[1].className).toBe("tree-row selected");

    await click(rows()[0]);
    expect($$(".tree-loading")).toEqual(["loading…"]);
    await act(async () => {
      srcListing.resolve([{ name: "main.ts", path: "/p/src/main.ts", is_dir: false }]);
      await settle();
    });
    expect(rows().map((r) => r.textContent)).toEqual(["▾src1", "main.ts", "Makefile"]);
    expect(rows()[1].style.paddingLeft).toBe("40px");

    await click(rows()[0]);
    expect(rows().map((r) => r.textContent)).toEqual(["▸src", "Makefile"]);
    await click(rows()[0]);
    expect(bridge.argsOf("list_dir").map((a) => a.path)).toEqual(["/p", "/p/src", "/p/src"]);
  });
});
