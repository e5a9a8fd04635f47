import { useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { observeOutput } from "../terminal/outputPipeline";
import { compileQuery, type QueryOptions } from "./matchLines";
import { pageSearch } from "./pageSearch";
import type { SearchClient } from "./searchClient";
import { groupResults, openGroups, type ResultGroup, type SearchTarget } from "./searchGroups";

/** New output asks for fresh results at most this often while a query is shown. */
export const OUTPUT_REFRESH_MS = 300;

export interface WindowSearch {
  groups: ResultGroup[];
  /** A bad expression's error, or why a search was stopped. */
  message: string | null;
  /** The query these results answer: the newest one asked, once it is answered. */
  answered: string | null;
  /** How long the worker took to match it, in milliseconds. */
  took: number | null;
}

/**
 * The results of `options` over `targets`, asked again as the query or the set of windows
 * changes and, debounced, as output arrives. While the user types, each keystroke asks at
 * once; the client runs the newest waiting search when the running one ends.
 */
export function useWindowSearch(
  targets: readonly SearchTarget[],
  options: QueryOptions,
  client: SearchClient = pageSearch,
): WindowSearch {
  const compiled = useMemo(() => compileQuery(options), [options]);
  const [answer, setAnswer] = useState<WindowSearch>({ groups: [], message: null, answered: null, took: null });
  const [outputTick, setOutputTick] = useState(0);
  // A query whose search was stopped is not asked again on new output, only when it changes.
  const stoppedFor = useRef<QueryOptions | null>(null);
  const latestTargets = useRef(targets);
  latestTargets.current = targets;
  const latestOptions = useRef(options);
  latestOptions.current = options;
  const mounted = useRef(true);
  // Only the windows' sources matter for asking again; names and badges come from `targets`.
  const sourcesKey = targets.map((t) => `${t.windowId}:${t.source.key}`).join("\n");
  const active = compiled?.pattern !== undefined;

  useEffect(() => {
    if (!active) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const stop = observeOutput(() => {
      timer ??= setTimeout(() => {
        timer = null;
        setOutputTick((n) => n + 1);
      }, OUTPUT_REFRESH_MS);
    });
    return () => {
      stop();
      if (timer !== null) clearTimeout(timer);
    };
  }, [active]);

  useEffect(() => {
    if (!compiled) return setAnswer({ groups: [], message: null, answered: null, took: null });
    if (compiled.error !== undefined) return setAnswer({ groups: [], message: compiled.error, answered: options.query, took: null });
    if (stoppedFor.current === options) return;
    const asked = latestTargets.current;
    // An answer shows while it answers the query in the field, also when new output has asked
    // again meanwhile: under steady output an answer would otherwise never show.
    client.search(asked.map((t) => t.source), options).then((outcome) => {
      if (!mounted.current || latestOptions.current !== options || outcome === null) return;
      if ("stopped" in outcome) stoppedFor.current = options;
      // Shown in this task: left to the scheduler, the answer waits behind whatever else is queued.
      flushSync(() =>
        setAnswer(
          "stopped" in outcome
            ? { groups: [], message: outcome.stopped, answered: options.query, took: null }
            : { groups: groupResults(asked, outcome.results), message: null, answered: options.query, took: outcome.took ?? null },
        ),
      );
    });
  }, [compiled, options, sourcesKey, outputTick, client]);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  // Kept while nothing shown changes, so that the list is not laid out again on every render.
  const shownKey = targets.map((t) => `${t.windowId}:${t.source.key}:${t.name}:${t.agentState}`).join("\n");
  const groups = useMemo(() => openGroups(answer.groups, latestTargets.current), [answer.groups, shownKey]);
  return { ...answer, groups };
}
