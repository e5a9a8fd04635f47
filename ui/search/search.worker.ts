// Searches the windows' text off the page's main thread. It holds its own copy of that text,
// fed as output arrives, so a search sends only its query.
import { SearchIndex } from "./searchIndex";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";
import { createSearchRunner } from "./searchRunner";

const index = new SearchIndex();
/** A message to itself: unlike a timer, its turn is not held back when pauses follow each other. */
const pauses = new MessageChannel();
/** The one search that is paused, waiting for its turn again. */
let resume: (() => void) | null = null;
pauses.port1.onmessage = () => {
  const paused = resume;
  resume = null;
  paused?.();
};
const runner = createSearchRunner({
  index,
  reply: (message: FromSearchWorker, transfer: Transferable[] = []) => self.postMessage(message, { transfer }),
  pause: () =>
    new Promise((resolve) => {
      resume = resolve;
      pauses.port2.postMessage(null);
    }),
});

self.onmessage = (event: MessageEvent<ToSearchWorker>) => {
  const message = event.data;
  switch (message.type) {
    case "output":
      for (const [sessionId, chunk] of message.chunks) index.appendOutput(sessionId, chunk);
      break;
    case "forgetOutput":
      index.forgetOutput(message.sessionId);
      break;
    case "file":
      index.setFile(message.windowId, message.text);
      break;
    case "forgetFile":
      index.forgetFile(message.windowId);
      break;
    case "search":
      runner.search(message);
      break;
  }
};
