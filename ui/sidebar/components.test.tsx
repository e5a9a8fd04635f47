// @vitest-environment jsdom
import { act, useState, type ReactElement } from "react";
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

  it("gives each name its full text as a tooltip", async () => {
    const ws = makeWorkspace(fakeBridge());
    await ws.spawnTerminal(0, 0);
    ws.renameWindow("session-1", "claude: refactor the session registry and its locks");
    await render(<SessionsList sessions={sessionItems(ws.getState().windows, null)} onFocus={() => {}} onRename={() => {}} />);
    expect($(".session-name")?.getAttribute("title")).toBe("claude: refactor the session registry and its locks");
    expect($(".session-row")?.getAttribute("title")).toBe("Click to focus, double-click to rename");
  });

  it("shows No sessions when only file windows are open", async () => {
    const ws = makeWorkspace(fakeBridge());
    ws.openFileWindow("/p/a.md");
    await render(<SessionsList sessions={sessionItems(ws.getState().windows, null)} onFocus={() => {}} onRename={() => {}} />);
    expect($(".session-empty")?.textContent).toBe("No sessions");
    expect($(".session-row")).toBeNull();
  });
});

/** The sidebar as App wires it: open folders held above it, folder changes told through `tell`. */
function TreeSidebar({ bridge, onOpenFile = () => {}, initiallyOpen = [], onExpanded = () => {} }: {
  bridge: ReturnType<typeof fakeBridge>;
  onOpenFile?: (path: string, pathBase64?: string) => void;
  initiallyOpen?: string[];
  onExpanded?: (open: readonly string[]) => void;
}) {
  const [expanded, setExpanded] = useState<readonly string[]>(initiallyOpen);
  const change = (key: string, open: boolean) =>
    setExpanded((current) => {
      const next = open ? [...current, key] : current.filter((k) => k !== key);
      onExpanded(next);
      return next;
    });
  return (
    <Sidebar
      invoke={bridge.invoke}
      projectPath="/p"
      onProjectPathChange={() => {}}
      onOpenFile={onOpenFile}
      expandedFolders={expanded}
      onFolderExpandedChange={change}
      subscribeFolderChanges={subscribe}
      sessions={[]}
      onFocusSession={() => {}}
      onRenameSession={() => {}}
      open
      onToggle={() => {}}
    />
  );
}

let folderListener: ((key: string) => void) | null = null;
const subscribe = (listener: (key: string) => void) => {
  folderListener = listener;
  return () => {
    if (folderListener === listener) folderListener = null;
  };
};
async function tell(key: string) {
  await act(async () => {
    folderListener?.(key);
    await settle();
  });
}

type Listed = { name?: string; path: string; is_dir: boolean } & Record<string, unknown>;

/** The brief listing the tree asks for, made from whole entries as the core would give them. */
function briefOf(entries: readonly Listed[]) {
  const details = entries.flatMap(({ name: _, path: __, is_dir, ...more }, at) =>
    is_dir || Object.keys(more).length > 0 ? [{ at, ...(is_dir ? { is_dir } : {}), ...more }] : [],
  );
  return { names: entries.map((e) => e.name), details };
}

/** A list_dir responder that answers the tree's brief requests in brief form. */
function treeListing(respond: (args: Record<string, unknown>) => unknown) {
  return (args: Record<string, unknown>) => {
    const answer = (value: unknown) => (args.brief && Array.isArray(value) ? briefOf(value as Listed[]) : value);
    const reply = respond(args);
    return reply instanceof Promise ? reply.then(answer) : answer(reply);
  };
}

const treeRows = () => [...container.querySelectorAll<HTMLElement>(".tree-row:not(.root-row):not(.pinned)")];
const entry = (path: string, is_dir = false, extra: Record<string, unknown> = {}) => ({ name: path.split("/").pop(), path, is_dir, ...extra });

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
    const bridge = fakeBridge({ list_dir: treeListing(({ path }) => listings[path as string]()) });
    const onOpenFile = vi.fn();
    await render(<TreeSidebar bridge={bridge} onOpenFile={onOpenFile} />);
    await act(settle);
    const rows = treeRows;
    expect(rows().map((r) => r.textContent)).toEqual(["▸src", "Makefile"]);
    expect(rows()[1].querySelector(".tree-icon")?.getAttribute("class")).toBe("tree-icon file");

    await click(rows()[1]);
    expect(onOpenFile).toHaveBeenCalledWith("/p/Makefile", undefined);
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

  it("watches the project and every shown open folder, and lists a folder again when it changes", async () => {
    const listings: Record<string, unknown[]> = {
      "/p": [entry("/p/logs", true), entry("/p/src", true)],
      "/p/logs": [entry("/p/logs/a.log")],
      "/p/src": [entry("/p/src/lib", true)],
      "/p/src/lib": [],
    };
    const bridge = fakeBridge({ list_dir: treeListing(({ path }) => listings[path as string] ?? Promise.reject("No such file")) });
    await render(<TreeSidebar bridge={bridge} />);
    await act(settle);
    const lastWatch = () => bridge.argsOf("watch_dirs").at(-1);
    expect(lastWatch()).toEqual({ paths: ["/p"], pathsBase64: [] });

    await click(treeRows()[0]); // logs
    await click(treeRows()[2]); // src
    await click(treeRows()[3]); // src/lib
    expect(lastWatch()).toEqual({ paths: ["/p", "/p/logs", "/p/src", "/p/src/lib"], pathsBase64: [] });

    // A new file in logs and a new folder at the top show once the core tells of them.
    listings["/p/logs"] = [entry("/p/logs/a.log"), entry("/p/logs/b.log")];
    listings["/p"] = [entry("/p/logs", true), entry("/p/src", true), entry("/p/types", true)];
    await tell("/p/logs");
    await tell("/p");
    expect(treeRows().map((r) => r.textContent)).toEqual(["▾logs2", "a.log", "b.log", "▾src1", "▾lib0", "▸types"]);
    // A change in a folder that is not shown lists nothing.
    const listed = bridge.argsOf("list_dir").length;
    await tell("/p/elsewhere");
    expect(bridge.argsOf("list_dir").length).toBe(listed);

    // Closing src stops watching it and the folder shown inside it.
    await click(treeRows()[3]);
    expect(lastWatch()).toEqual({ paths: ["/p", "/p/logs"], pathsBase64: [] });
  });

  it("opens the folders kept with the layout as they come into view, and reports each change", async () => {
    const bridge = fakeBridge({
      list_dir: treeListing(
        ({ path }) =>
          ({
            "/p": [entry("/p/src", true), entry("/p/x.md")],
            "/p/src": [entry("/p/src/lib", true)],
            "/p/src/lib": [entry("/p/src/lib/deep.rs")],
          })[path as string],
      ),
    });
    const reported: (readonly string[])[] = [];
    await render(<TreeSidebar bridge={bridge} initiallyOpen={["/p/src", "/p/src/lib"]} onExpanded={(open) => reported.push(open)} />);
    await act(settle);
    expect(treeRows().map((r) => r.textContent)).toEqual(["▾src1", "▾lib1", "deep.rs", "x.md"]);
    await click(treeRows()[1]);
    expect(reported).toEqual([["/p/src"]]);
  });

  it("opens links to folders, stops at a loop, and opens names that are not UTF-8 by their bytes", async () => {
    const odd = { name: "bad_\ufffd\ufffd.txt", path: "/p/bad_\ufffd\ufffd.txt", is_dir: false, path_base64: "L3AvYmFkX//+LnR4dA==" };
    const oddDir = { name: "d\ufffd", path: "/p/d\ufffd", is_dir: true, path_base64: "L3AvZP8=", dir_id: "1:5" };
    const bridge = fakeBridge({
      list_dir: treeListing((args) => {
        if (args.pathBase64 === "L3AvZP8=") return [entry("/p/d\ufffd/inner.txt", false, { path_base64: "L3AvZP8vaW5uZXIudHh0" })];
        return ({
          "/p": [oddDir, entry("/p/linked", false, { link_dir: true, dir_id: "1:7" }), odd],
          "/p/linked": [entry("/p/linked/again", false, { link_dir: true, dir_id: "1:7" })],
        } as Record<string, unknown>)[args.path as string];
      }),
    });
    const onOpenFile = vi.fn();
    await render(<TreeSidebar bridge={bridge} onOpenFile={onOpenFile} />);
    await act(settle);
    await click(treeRows()[1]); // linked
    expect(treeRows().map((r) => r.textContent)).toEqual(["▸d\ufffd", "▾linked1", "again", "bad_\ufffd\ufffd.txt"]);
    expect(treeRows()[2].className).toContain("looped");
    expect(treeRows()[2].querySelector(".tree-icon")?.getAttribute("class")).toBe("tree-icon folder");
    await click(treeRows()[2]); // the loop opens nothing
    expect(bridge.argsOf("list_dir").map((a) => a.path)).toEqual(["/p", "/p/linked"]);

    await click(treeRows()[3]);
    expect(onOpenFile).toHaveBeenCalledWith(odd.path, odd.path_base64);
    await click(treeRows()[0]);
    expect(bridge.argsOf("list_dir").at(-1)).toEqual({ path: oddDir.path, pathBase64: oddDir.path_base64, brief: true });
    expect(bridge.argsOf("watch_dirs").at(-1)).toEqual({ paths: ["/p", "/p/linked"], pathsBase64: ["L3AvZP8="] });
    expect(treeRows()[1].textContent).toBe("inner.txt");
  });

  it("draws only the rows in view of a folder with fifty thousand entries", async () => {
    const big = Array.from({ length: 50000 }, (_, i) => entry(`/p/big/f${String(i).padStart(5, "0")}.txt`));
    const bridge = fakeBridge({ list_dir: treeListing(({ path }) => (path === "/p" ? [entry("/p/big", true)] : big)) });
    await render(<TreeSidebar bridge={bridge} />);
    await act(settle);
    await click(treeRows()[0]);
    // A listing this big is made into entries in a task of its own.
    await act(async () => {
      await new Promise((resolve) => setTimeout(resolve, 0));
      await settle();
    });
    expect(treeRows().length).toBeLessThan(60);
    expect(treeRows()[0].textContent).toBe("▾big50000");
    expect($(".tree-rows")?.style.height).toBe(`${50001 * 26}px`);
  });

  it("gives every name its full text as a tooltip", async () => {
    const long = "a-very-long-file-name-that-the-sidebar-cuts-with-an-ellipsis.config.json";
    const bridge = fakeBridge({ list_dir: treeListing(() => [entry(`/p/${long}`)]) });
    await render(<TreeSidebar bridge={bridge} />);
    await act(settle);
    expect(treeRows()[0].querySelector(".tree-name")?.getAttribute("title")).toBe(long);
  });
});

describe("sidebar layout", () => {
  it("gives the sessions list the height kept from the last drag, and keeps a new one when the drag ends", async () => {
    localStorage.setItem("sidebarSessionsHeight", "300");
    await render(<TreeSidebar bridge={fakeBridge({ list_dir: treeListing(() => []) })} />);
    expect($(".sidebar-sessions")?.style.height).toBe("300px");
    const bar = $(".sidebar-divider")!;
    await act(async () => {
      bar.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true, button: 0, clientY: 500 }));
      bar.dispatchEvent(new MouseEvent("pointermove", { bubbles: true, clientY: 400 }));
    });
    expect($(".sidebar-sessions")?.style.height).toBe("400px");
    expect(localStorage.getItem("sidebarSessionsHeight")).toBe("300");
    await act(async () => bar.dispatchEvent(new MouseEvent("pointerup", { bubbles: true, clientY: 400 })));
    expect(localStorage.getItem("sidebarSessionsHeight")).toBe("400");
    localStorage.clear();
  });
});

describe("sidebar git marks", () => {
  const listings: Record<string, unknown[]> = {
    "/p": [entry("/p/src", true), entry("/p/docs", true), entry("/p/new.txt"), entry("/p/README.md")],
    "/p/src": [entry("/p/src/main.c"), entry("/p/src/util.c")],
  };
  const marksShown = () =>
    treeRows().map((row) => [
      row.querySelector(".tree-name")?.textContent,
      [...row.classList].find((c) => c.startsWith("git-")) ?? "",
      row.querySelector(".tree-git-mark")?.textContent ?? "",
    ]);

  it("marks changed files with their letter and folders above them, and keeps the watch on the project", async () => {
    const bridge = fakeBridge({
      list_dir: treeListing(({ path }) => listings[path as string] ?? []),
      git_status: () => ({
        state: "ok",
        entries: [
          { path: "src/main.c", mark: "modified" },
          { path: "new.txt", mark: "untracked" },
        ],
      }),
    });
    await render(<TreeSidebar bridge={bridge} initiallyOpen={["/p/src"]} />);
    await act(settle);
    expect(marksShown()).toEqual([
      ["src", "git-modified", "•"],
      ["main.c", "git-modified", "M"],
      ["util.c", "", ""],
      ["docs", "", ""],
      ["new.txt", "git-untracked", "U"],
      ["README.md", "", ""],
    ]);
    expect(bridge.argsOf("git_status")).toEqual([{ projectPath: "/p" }]);
    expect(bridge.argsOf("watch_git")).toEqual([{ projectPath: "/p" }]);
  });

  it.each([
    ["not a repository", () => ({ state: "none", reason: "This folder is not in a git work tree." })],
    ["a refused status", () => Promise.reject("git status failed")],
    ["no answer", () => null],
  ])("shows no marks at all for %s", async (_what, answer) => {
    const bridge = fakeBridge({ list_dir: treeListing(({ path }) => listings[path as string] ?? []), git_status: answer });
    await render(<TreeSidebar bridge={bridge} />);
    await act(settle);
    expect(treeRows().length).toBe(4);
    expect(container.querySelector(".tree-git-mark")).toBeNull();
    expect(treeRows().filter((row) => row.className.includes("git-"))).toEqual([]);
  });
});
