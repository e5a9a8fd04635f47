// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, it, vi } from "vitest";
import { settle } from "../workspace/fakeBridge";

const calls: { cmd: string; args: Record<string, unknown> }[] = [];
vi.mock("../bridge", () => ({
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    if (cmd === "list_saved_projects") return [{ path: "/w/app", name: "app", last_used: 3 }];
    if (cmd === "create_session") return { id: "session-1" };
    if (cmd === "get_renderer") return "dom";
    if (cmd === "list_dir") return args.brief ? { names: ["notes.md"], details: [] } : [{ name: "notes.md", path: "/w/app/notes.md", is_dir: false }];
    return null;
  },
  listen: async (event: string) => {
    calls.push({ cmd: "listen", args: { event } });
    return () => {};
  },
}));
vi.mock("../terminal/TerminalWindow", () => ({
  default: ({ win }: { win: { name: string } }) => <div className="terminal-window">{win.name}</div>,
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

afterEach(() => {
  document.body.innerHTML = "";
});

it("opens a saved project from the picker, hides the picker and fills canvas, tree and sessions", async () => {
  const { default: App } = await import("./App");
  const host = document.body.appendChild(document.createElement("div"));
  const root = createRoot(host);
  await act(async () => {
    root.render(<App />);
    await settle();
  });
  // Log lines go out once a frame.
  await act(() => new Promise((resolve) => setTimeout(resolve, 20)));
  const app = host.querySelector(".app")!;
  expect([...app.children].map((e) => e.className)).toEqual(["sidebar", "project-picker", "topbar", "zoom-float", "canvas"]);
  // Lines logged in one turn go out together, each after the core's prefix.
  const logged = calls.filter((c) => c.cmd === "log_frontend").flatMap((c) => String(c.args.message).split("\n[FRONTEND] "));
  expect(logged).toContain("App mounted");
  expect(logged).toContain("hotkey mode fn");
  expect(calls).toContainEqual({ cmd: "listen", args: { event: "fn-hotkey" } });
  expect(calls).toContainEqual({ cmd: "listen", args: { event: "fn-hotkey-error" } });
  // Output is listened for before any terminal exists, so a restore's first output is kept.
  expect(calls).toContainEqual({ cmd: "listen", args: { event: "terminal:data" } });

  await act(async () => {
    host.querySelector<HTMLElement>(".project-item")!.click();
    await settle();
  });
  expect(host.querySelector(".project-picker")).toBeNull();
  expect(host.querySelector<HTMLInputElement>(".sidebar-input")!.value).toBe("/w/app");
  expect(calls.filter((c) => c.cmd === "create_session")).toEqual([{ cmd: "create_session", args: { shell: null, cwd: "/w/app" } }]);
  expect(host.querySelector(".canvas-grid .terminal-window")!.textContent).toBe("term-1");
  expect(host.querySelector(".session-row.active")!.textContent).toBe("1.term-1");
  expect(host.querySelector(".tree-row:not(.root-row) .tree-name")!.textContent).toBe("notes.md");

  await act(async () => {
    host.querySelector<HTMLElement>(".root-row")!.click();
  });
  expect(app.className).toBe("app sidebar-collapsed");
  expect(host.querySelector(".sidebar-handle")!.getAttribute("title")).toBe("Show sidebar");
  expect(host.querySelector(".sidebar-toggle")!.getAttribute("title")).toBe("Show sidebar");
  act(() => root.unmount());
});
