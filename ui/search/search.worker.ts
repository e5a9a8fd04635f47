// Searches the windows' text off the page's main thread. It holds its own copy of that text,
// fed as output arrives, so a search sends only its query.
import { feedIndex } from "./feedIndex";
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
  if (message.type === "search") runner.search(message);
  else feedIndex(index, message);
};
