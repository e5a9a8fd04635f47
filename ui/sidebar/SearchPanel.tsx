// The search across every window, above the sessions list: a field with case and
// expression toggles, and the matches grouped by window. Arrow keys move through them,
// Enter opens one, Escape gives the focus back to the window that had it.
import { useCallback, useEffect, useMemo, useRef, useState, type KeyboardEvent, type Ref } from "react";
import AgentBadge from "../agents/AgentBadge";
import type { LineMatch, QueryOptions } from "../search/matchLines";
import type { FoundMatch } from "../search/revealTargets";
import type { SearchTarget } from "../search/searchGroups";
import type { SearchClient } from "../search/searchClient";
import { drawnGroups, resultRows, SEARCH_ROW_HEIGHT, scrollToShow } from "../search/resultRows";
import { useWindowSearch } from "../search/useWindowSearch";
import { rowWindow } from "./treeWindow";

interface SearchPanelProps {
  targets: readonly SearchTarget[];
  /** Brings the window into view and shows the match in it. */
  onOpen: (windowId: string, found: FoundMatch) => void;
  /** The field takes the focus. */
  onEnter: () => void;
  /** Escape: the focus goes back to the window that had it when the field took it. */
  onLeave: () => void;
  inputRef?: Ref<HTMLInputElement>;
  /** The search worker's client; the page's own unless a test gives another. */
  client?: SearchClient;
}

export default function SearchPanel({ targets, onOpen, onEnter, onLeave, inputRef, client }: SearchPanelProps) {
  const [query, setQuery] = useState("");
  const [caseSensitive, setCaseSensitive] = useState(false);
  const [regex, setRegex] = useState(false);
  const options = useMemo<QueryOptions>(() => ({ query, caseSensitive, regex }), [query, caseSensitive, regex]);
  const { groups, message, answered, took } = useWindowSearch(targets, options, client);
  const [selected, setSelected] = useState(-1);
  const listRef = useRef<HTMLDivElement | null>(null);
  const [view, setView] = useState({ scrollTop: 0, height: 0 });

  const rows = useMemo(() => resultRows(groups), [groups]);
  const { matchCount } = rows;
  const current = selected >= 0 && selected < matchCount ? selected : -1;

  const measure = useCallback(() => {
    const element = listRef.current;
    if (!element) return;
    const next = { scrollTop: element.scrollTop, height: element.clientHeight };
    setView((old) => (old.scrollTop === next.scrollTop && old.height === next.height ? old : next));
  }, []);
  // The list comes and goes with the query: measure it whenever it is there, and as it resizes.
  const observer = useRef<ResizeObserver | null>(null);
  const attachList = useCallback(
    (element: HTMLDivElement | null) => {
      observer.current?.disconnect();
      observer.current = null;
      listRef.current = element;
      if (!element) return;
      measure();
      if (typeof ResizeObserver === "undefined") return;
      observer.current = new ResizeObserver(measure);
      observer.current.observe(element);
    },
    [measure],
  );

  useEffect(() => {
    setSelected(-1);
    if (listRef.current) listRef.current.scrollTop = 0;
    measure();
  }, [options, measure]);
  useEffect(() => {
    const element = listRef.current;
    // A list not laid out yet (zero high) has no view to scroll the row into.
    if (current === -1 || !element || element.clientHeight === 0) return;
    const top = scrollToShow(rows.rowOfMatch(current), element.scrollTop, element.clientHeight);
    if (top === element.scrollTop) return;
    element.scrollTop = top;
    measure();
  }, [current, rows, measure]);

  const matchAt = (at: number) => {
    if (at < 0 || at >= matchCount) return null;
    const row = rows.at(rows.rowOfMatch(at));
    return row.kind === "match" ? { group: groups[row.group], match: groups[row.group].matches[row.match] } : null;
  };

  const open = (at: number) => {
    const item = matchAt(at);
    if (item) onOpen(item.group.target.windowId, { options, line: item.match.line, fromEnd: item.match.fromEnd });
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (matchCount === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      // With none selected, Down takes the first and Up the last.
      setSelected(current === -1 ? (step > 0 ? 0 : matchCount - 1) : (current + step + matchCount) % matchCount);
    } else if (event.key === "Enter") {
      event.preventDefault();
      open(current === -1 ? 0 : current);
    } else if (event.key === "Escape") {
      event.preventDefault();
      onLeave();
    }
  };

  const { start, end } = rowWindow(view.scrollTop, view.height, rows.count, SEARCH_ROW_HEIGHT);
  return (
    <section className="sidebar-search" onKeyDown={onKeyDown} data-answered={answered ?? undefined} data-groups={groups.length}
      data-took={took === null ? undefined : took.toFixed(1)}
    >
      <div className="search-field">
        <input
          ref={inputRef}
          className="sidebar-input search-input"
          placeholder="Search all windows"
          aria-label="Search all windows"
          value={query}
          onFocus={onEnter}
          onChange={(event) => setQuery(event.target.value)}
        />
        <button
          type="button"
          className={caseSensitive ? "search-toggle on" : "search-toggle"}
          title="Match case"
          aria-pressed={caseSensitive}
          onClick={() => setCaseSensitive((on) => !on)}
        >
          Aa
        </button>
        <button
          type="button"
          className={regex ? "search-toggle on" : "search-toggle"}
          title="Regular expression"
          aria-pressed={regex}
          onClick={() => setRegex((on) => !on)}
        >
          .*
        </button>
      </div>
      {message !== null && <div className="search-message">{message}</div>}
      {query !== "" && message === null && (
        <div className="search-results" ref={attachList} onScroll={measure}>
          {groups.length === 0 ? (
            <div className="search-none">No matches</div>
          ) : (
            <div className="search-rows" style={{ height: rows.count * SEARCH_ROW_HEIGHT }}>
              {drawnGroups(rows, start, end).map(({ group: g, first, rows: drawn }) => {
                const group = groups[g];
                return (
                  <div className="search-group" key={group.target.windowId} style={{ top: first * SEARCH_ROW_HEIGHT }}>
                    {drawn.map((row) =>
                      row.kind === "title" ? (
                        <div className="search-group-title" key="title">
                          {group.target.agentState && <AgentBadge state={group.target.agentState} />}
                          <span className="search-group-name">{group.target.name}</span>
                          {group.more > 0 && <span className="search-more">+{group.more} more</span>}
                        </div>
                      ) : (
                        <MatchRow key={row.match} match={group.matches[row.match]} selected={row.at === current}
                          onClick={() => {
                            setSelected(row.at);
                            open(row.at);
                          }}
                        />
                      ),
                    )}
                  </div>
                );
              })}
            </div>
          )}
        </div>
      )}
    </section>
  );
}

function MatchRow({ match, selected, onClick }: { match: LineMatch; selected: boolean; onClick: () => void }) {
  return (
    <div
      className={selected ? "search-match selected" : "search-match"}
      title={`Line ${match.line + 1}`}
      onMouseDown={(event) => event.preventDefault()}
      onClick={onClick}
    >
      {match.before}
      <mark>{match.match}</mark>
      {match.after}
    </div>
  );
}
