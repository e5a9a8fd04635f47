// @vitest-environment jsdom
import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { compileQuery, type LinePattern } from "../search/matchLines";
import { SEARCH_ROW_HEIGHT } from "../search/resultRows";
import type { SearchClient, SearchOutcome } from "../search/searchClient";
import { SearchIndex } from "../search/searchIndex";
import { searchTargets } from "../search/searchGroups";
import type { WindowRecord } from "../workspace/types";
import SearchPanel from "./SearchPanel";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// jsdom lays nothing out; the selected row is scrolled into view in the page.
Element.prototype.scrollIntoView ??= () => {};

let root: Root | null = null;
let container: HTMLElement;

async function render(element: ReactElement) {
  container ??= document.body.appendChild(document.createElement("div"));
  root ??= createRoot(container);
  await act(async () => root!.render(element));
}

/** Lays the results list out this high (jsdom lays nothing out). */
function viewHeight(height: number) {
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
    return this.classList.contains("search-results") ? height : 0;
  });
}

afterEach(() => {
  vi.restoreAllMocks();
  act(() => root?.unmount());
  root = null;
  container.remove();
  container = undefined as unknown as HTMLElement;
});

const $ = (selector: string) => container.querySelector<HTMLElement>(selector);
const texts = (selector: string) => [...container.querySelectorAll<HTMLElement>(selector)].map((e) => e.textContent);

async function type(value: string) {
  await act(async () => {
    const input = $(".search-input")!;
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

async function press(key: string) {
  await act(async () => {
    $(".search-input")!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
}

/** A client that searches a real index at once, in this thread. */
function indexClient(index: SearchIndex, outcome?: SearchOutcome): SearchClient {
  return {
    feedOutput: (id, chunk) => index.appendOutput(id, chunk),
    forgetOutput: (id) => index.forgetOutput(id),
    setFile: (id, text) => index.setFile(id, text),
    forgetFile: (id) => index.forgetFile(id),
    search: async (sources, options) => outcome ?? { results: index.search(sources, compileQuery(options) as LinePattern) },
  };
}

const terminal = (id: string, name: string, sessionId: string): WindowRecord => ({
  id,
  name,
  type: "terminal",
  sessionId,
  x: 0,
  y: 0,
  width: 100,
  height: 100,
  z: 1,
});
const file = (id: string, name: string): WindowRecord => ({
  id,
  name,
  type: "file",
  path: `/p/${name}`,
  fileKind: "text",
  x: 0,
  y: 0,
  width: 100,
  height: 100,
  z: 1,
});

function fixture() {
  const index = new SearchIndex();
  index.appendOutput("s1", "build ok\nTOKEN-alpha here\n");
  index.appendOutput("s2", "nothing\n");
  index.appendOutput("s3", "token one\ntoken two\n");
  index.setFile("f1", "const token = 1;\n");
  const windows = [terminal("w1", "api", "s1"), terminal("w2", "idle", "s2"), file("f1", "main.ts"), terminal("w3", "agent", "s3")];
  return { index, windows, client: indexClient(index) };
}

describe("the search panel", () => {
  it("groups the matches by window in canvas order, with names, badges and the match marked", async () => {
    const { windows, client } = fixture();
    const targets = searchTargets(windows, new Map([["w3", "working" as const]]));
    await render(<SearchPanel targets={targets} onOpen={vi.fn()} onEnter={vi.fn()} onLeave={vi.fn()} client={client} />);
    await type("token");
    expect(texts(".search-group-name")).toEqual(["api", "main.ts", "agent"]);
    expect(texts(".search-group mark")).toEqual(["TOKEN", "token", "token", "token"]);
    expect(texts(".search-match")[0]).toBe("TOKEN-alpha here");
    expect($(".search-group:last-child .agent-badge")?.textContent).toContain("working");
  });

  it("shows a bad expression's error under the field, and no results", async () => {
    const { windows, client } = fixture();
    await render(<SearchPanel targets={searchTargets(windows)} onOpen={vi.fn()} onEnter={vi.fn()} onLeave={vi.fn()} client={client} />);
    await act(async () => $(".search-toggle[title='Regular expression']")!.click());
    await type("token(");
    expect($(".search-message")?.textContent).toMatch(/Invalid regular expression|Unterminated group/);
    expect($(".search-results")).toBeNull();
  });

  it("shows why a search was stopped", async () => {
    const { windows, index } = fixture();
    const client = indexClient(index, { stopped: "took too long" });
    await render(<SearchPanel targets={searchTargets(windows)} onOpen={vi.fn()} onEnter={vi.fn()} onLeave={vi.fn()} client={client} />);
    await type("(a+)+$");
    expect($(".search-message")?.textContent).toBe("took too long");
  });

  it("drops a closed window's results at once", async () => {
    const { windows, client } = fixture();
    const props = { onOpen: vi.fn(), onEnter: vi.fn(), onLeave: vi.fn(), client };
    await render(<SearchPanel targets={searchTargets(windows)} {...props} />);
    await type("token");
    expect(texts(".search-group-name")).toEqual(["api", "main.ts", "agent"]);
    const search = vi.spyOn(client, "search").mockReturnValue(new Promise(() => {}));
    await render(<SearchPanel targets={searchTargets(windows.filter((w) => w.id !== "w1"))} {...props} />);
    expect(search).toHaveBeenCalled();
    expect(texts(".search-group-name")).toEqual(["main.ts", "agent"]);
  });

  it("shows a count of the matches beyond those listed", async () => {
    const index = new SearchIndex();
    index.appendOutput("s1", "hit\n".repeat(250));
    await render(
      <SearchPanel targets={searchTargets([terminal("w1", "busy", "s1")])} onOpen={vi.fn()} onEnter={vi.fn()} onLeave={vi.fn()} client={indexClient(index)} />,
    );
    await type("hit");
    // The title and 200 matches.
    expect($(".search-rows")?.style.height).toBe(`${201 * SEARCH_ROW_HEIGHT}px`);
    expect($(".search-more")?.textContent).toBe("+50 more");
    expect($(".sidebar-search")?.dataset.groups).toBe("1");
  });

  it("draws only the rows in view of a long list, and the others as it scrolls", async () => {
    viewHeight(10 * SEARCH_ROW_HEIGHT);
    const index = new SearchIndex();
    const windows = [1, 2, 3].map((n) => terminal(`w${n}`, `t${n}`, `s${n}`));
    for (const n of [1, 2, 3]) index.appendOutput(`s${n}`, Array.from({ length: 200 }, (_, i) => `hit ${n}.${i}\n`).join(""));
    await render(<SearchPanel targets={searchTargets(windows)} onOpen={vi.fn()} onEnter={vi.fn()} onLeave={vi.fn()} client={indexClient(index)} />);
    await type("hit");
    const rows = () => texts(".search-match");
    expect(rows().length).toBeLessThan(40);
    expect(rows()[0]).toBe("hit 1.0");
    expect(texts(".search-group-name")).toEqual(["t1"]);
    // Down to the second group's title (row 201) and its first matches.
    await act(async () => {
      $(".search-results")!.scrollTop = 201 * SEARCH_ROW_HEIGHT;
      $(".search-results")!.dispatchEvent(new Event("scroll"));
    });
    expect(rows().length).toBeLessThan(40);
    expect(rows()).toContain("hit 2.5");
    expect(rows()).not.toContain("hit 1.0");
    expect(texts(".search-group-name")).toEqual(["t2"]);
    // Each drawn row sits at its place in the whole list.
    const group = container.querySelector<HTMLElement>(".search-group:has(.search-group-title)")!;
    expect(group.style.top).toBe(`${201 * SEARCH_ROW_HEIGHT}px`);
  });

  it("scrolls the selected row into view; Up with none selected takes the last", async () => {
    viewHeight(10 * SEARCH_ROW_HEIGHT);
    const index = new SearchIndex();
    index.appendOutput("s1", Array.from({ length: 100 }, (_, i) => `hit ${i}\n`).join(""));
    const onOpen = vi.fn();
    await render(<SearchPanel targets={searchTargets([terminal("w1", "t1", "s1")])} onOpen={onOpen} onEnter={vi.fn()} onLeave={vi.fn()} client={indexClient(index)} />);
    await type("hit");
    await press("ArrowUp");
    expect($(".search-match.selected")?.textContent).toBe("hit 99");
    // The last of 101 rows at the view's bottom edge.
    expect($(".search-results")!.scrollTop).toBe(91 * SEARCH_ROW_HEIGHT);
    await press("Enter");
    expect(onOpen).toHaveBeenLastCalledWith("w1", expect.objectContaining({ line: 99, fromEnd: 0 }));
    // A new query starts at the top again.
    await type("hit 1");
    expect($(".search-results")!.scrollTop).toBe(0);
    expect($(".search-match.selected")).toBeNull();
  });

  it("moves through the results with the arrow keys, opens one with Enter or a click, and leaves with Escape", async () => {
    const { windows, client } = fixture();
    const onOpen = vi.fn();
    const onLeave = vi.fn();
    await render(<SearchPanel targets={searchTargets(windows)} onOpen={onOpen} onEnter={vi.fn()} onLeave={onLeave} client={client} />);
    await type("token");
    await press("ArrowDown");
    await press("ArrowDown");
    expect($(".search-match.selected")?.textContent).toBe("const token = 1;");
    await press("ArrowUp");
    await press("ArrowUp");
    // Up from the first wraps to the last.
    expect($(".search-match.selected")?.textContent).toBe("token two");
    await press("Enter");
    const options = { query: "token", caseSensitive: false, regex: false };
    expect(onOpen).toHaveBeenLastCalledWith("w3", { options, line: 1, fromEnd: 0 });
    await act(async () => container.querySelectorAll<HTMLElement>(".search-match")[1].click());
    expect(onOpen).toHaveBeenLastCalledWith("f1", { options, line: 0, fromEnd: 0 });
    await act(async () => container.querySelectorAll<HTMLElement>(".search-match")[2].click());
    expect(onOpen).toHaveBeenLastCalledWith("w3", { options, line: 0, fromEnd: 1 });
    await press("Escape");
    expect(onLeave).toHaveBeenCalledTimes(1);
  });

  it("is case-sensitive when asked", async () => {
    const { windows, client } = fixture();
    await render(<SearchPanel targets={searchTargets(windows)} onOpen={vi.fn()} onEnter={vi.fn()} onLeave={vi.fn()} client={client} />);
    await act(async () => $(".search-toggle[title='Match case']")!.click());
    await type("TOKEN");
    expect(texts(".search-group-name")).toEqual(["api"]);
  });
});
