// Searches the windows' text off the page's main thread. It holds its own copy of that text,
// fed as output arrives, so a search sends only its query.
import { compileQuery } from "./matchLines";
import { packResults } from "./packedResults";
import { SearchIndex } from "./searchIndex";
import type { FromSearchWorker, ToSearchWorker } from "./searchProtocol";

const index = new SearchIndex();
const reply = (message: FromSearchWorker, transfer: Transferable[] = []) => self.postMessage(message, { transfer });
/** Progress is told at most this often: enough for the page's budget, few messages. */
const PROGRESS_EVERY_MS = 20;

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
    case "search": {
      const { request, sources, options } = message;
      const compiled = compileQuery(options);
      if (!compiled?.pattern) {
        reply({ type: "failed", request, error: compiled?.error ?? "empty query" });
        break;
      }
      index.prepare(sources);
      reply({ type: "started", request });
      const start = performance.now();
      let told = start;
      const results = index.search(sources, compiled, () => {
        const now = performance.now();
        if (now - told < PROGRESS_EVERY_MS) return;
        told = now;
        reply({ type: "progress", request });
      });
      const packed = packResults(results);
      reply({ type: "results", request, packed, took: performance.now() - start }, [packed.numbers.buffer]);
      break;
    }
  }
};
