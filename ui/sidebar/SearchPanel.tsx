// The search across every window, above the sessions list: a field with case and
// expression toggles, and the matches grouped by window. Arrow keys move through them,
// Enter opens one, Escape gives the focus back to the window that had it.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type Ref } from "react";
import AgentBadge from "../agents/AgentBadge";
import type { QueryOptions } from "../search/matchLines";
import type { FoundMatch } from "../search/revealTargets";
import type { SearchTarget } from "../search/searchGroups";
import type { SearchClient } from "../search/searchClient";
import { useWindowSearch } from "../search/useWindowSearch";
import { useGrowingLimit } from "./useGrowingLimit";

/** Result rows added to the page per display frame. */
const ROWS_PER_FRAME = 60;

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
  const listRef = useRef<HTMLDivElement>(null);

  const flat = groups.flatMap((group) => group.matches.map((match) => ({ windowId: group.target.windowId, match })));
  const current = selected >= 0 && selected < flat.length ? selected : -1;
  const shown = useGrowingLimit(flat.length, groups, ROWS_PER_FRAME);

  useEffect(() => setSelected(-1), [options]);
  useEffect(() => {
    listRef.current?.querySelector(".search-match.selected")?.scrollIntoView({ block: "nearest" });
  }, [current]);

  const open = (index: number) => {
    const item = flat[index];
    if (item) onOpen(item.windowId, { options, line: item.match.line, fromEnd: item.match.fromEnd });
  };

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (flat.length === 0) return;
      const step = event.key === "ArrowDown" ? 1 : -1;
      setSelected((current + step + flat.length) % flat.length);
    } else if (event.key === "Enter") {
      event.preventDefault();
      open(current === -1 ? 0 : current);
    } else if (event.key === "Escape") {
      event.preventDefault();
      onLeave();
    }
  };

  // Where each group's matches start in the flat list.
  let counted = 0;
  const starts = groups.map((group) => (counted += group.matches.length) - group.matches.length);
  return (
    <section className="sidebar-search" onKeyDown={onKeyDown} data-answered={answered ?? undefined}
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
        <div className="search-results" ref={listRef}>
          {groups.length === 0 && <div className="search-none">No matches</div>}
          {groups.map((group, g) => g > 0 && starts[g] >= shown ? null : (
            <div className="search-group" key={group.target.windowId}>
              <div className="search-group-title">
                {group.target.agentState && <AgentBadge state={group.target.agentState} />}
                <span className="search-group-name">{group.target.name}</span>
                {group.more > 0 && <span className="search-more">+{group.more} more</span>}
              </div>
              {group.matches.map((match, i) => {
                const at = starts[g] + i;
                if (at >= shown) return null;
                return (
                  <div
                    key={`${match.line}:${match.fromEnd}`}
                    className={at === current ? "search-match selected" : "search-match"}
                    title={`Line ${match.line + 1}`}
                    onMouseDown={(event) => event.preventDefault()}
                    onClick={() => {
                      setSelected(at);
                      open(at);
                    }}
                  >
                    {match.before}
                    <mark>{match.match}</mark>
                    {match.after}
                  </div>
                );
              })}
            </div>
          ))}
        </div>
      )}
    </section>
  );
}
