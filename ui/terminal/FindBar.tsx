// The find field over a terminal's body: highlights every match in the scrollback, steps
// through them with Enter / Shift+Enter, shows the count, and closes with Escape.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import type { ISearchOptions, SearchAddon } from "@xterm/addon-search";

const SEARCH_OPTIONS: ISearchOptions = {
  decorations: {
    matchBackground: "#6b5a1e",
    matchOverviewRuler: "#b8962e",
    activeMatchBackground: "#e0a526",
    activeMatchColorOverviewRuler: "#ffd33d",
  },
};

interface FindBarProps {
  search: SearchAddon;
  /** Asked to close; the window gives the focus back to the terminal. */
  onClose: () => void;
  /** Bumped each time the window asks for the field again, so it takes the focus. */
  focusRequest: number;
}

interface Results {
  index: number;
  count: number;
}

function resultsText(query: string, results: Results | null): string {
  if (query === "" || results === null) return "";
  if (results.count === 0) return "No results";
  return results.index < 0 ? `${results.count} matches` : `${results.index + 1} of ${results.count}`;
}

export default function FindBar({ search, onClose, focusRequest }: FindBarProps) {
  const [query, setQuery] = useState("");
  const [results, setResults] = useState<Results | null>(null);
  const inputRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const subscription = search.onDidChangeResults(({ resultIndex, resultCount }) =>
      setResults({ index: resultIndex, count: resultCount }),
    );
    return () => {
      subscription.dispose();
      search.clearDecorations();
    };
  }, [search]);

  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, [focusRequest]);

  const onChange = (text: string) => {
    setQuery(text);
    if (text === "") {
      search.clearDecorations();
      setResults(null);
    } else {
      search.findNext(text, { ...SEARCH_OPTIONS, incremental: true });
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
    } else if (event.key === "Enter" && query !== "") {
      event.preventDefault();
      if (event.shiftKey) search.findPrevious(query, SEARCH_OPTIONS);
      else search.findNext(query, SEARCH_OPTIONS);
    }
  };

  return (
    // Pressing the field must not hand the focus back to the terminal, as a press on the window does.
    <div className="terminal-find" onPointerDown={(event) => event.stopPropagation()}>
      <input
        ref={inputRef}
        className="terminal-find-input"
        placeholder="Find"
        aria-label="Find in terminal"
        value={query}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <span className="terminal-find-count">{resultsText(query, results)}</span>
      <button type="button" className="terminal-find-close" title="Close (Escape)" onClick={onClose}>
        ×
      </button>
    </div>
  );
}
