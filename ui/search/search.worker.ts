// Searches the windows' text off the page's main thread. It holds its own copy of that text,
// fed as output arrives, so a search sends only its query.
import { SearchIndex } from "./searchIndex";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";
import { createSearchRunner } from "./searchRunner";

const index = new SearchIndex();
const runner = createSearchRunner({
  index,
  reply: (message: FromSearchWorker, transfer: Transferable[] = []) => self.postMessage(message, { transfer }),
  // A timer's turn comes after the messages already waiting, so the searches among them are seen first.
  later: (action) => setTimeout(action, 0),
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
