// The page's one search client, on the real worker, fed from the output pipeline for as
// long as the page lives.
import { heldOutput, loggedSessions, observeForgotten, observeOutput } from "../terminal/outputPipeline";
import { createSearchClient } from "./searchClient";

export const pageSearch = createSearchClient({
  startWorker: () => new Worker(new URL("./search.worker.ts", import.meta.url), { type: "module" }),
  loggedSessions,
  heldOutput,
});

/** Feeds the worker every session's output and forgets a session's text with its log. */
export function feedPageSearch(): () => void {
  const stopOutput = observeOutput(pageSearch.feedOutput);
  const stopForgetting = observeForgotten(pageSearch.forgetOutput);
  return () => {
    stopOutput();
    stopForgetting();
  };
}
