// What the search worker does with the page's messages about text: each changes the index.
import type { SearchIndex } from "./searchIndex";
import type { ToSearchWorker } from "./searchProtocol";

export type TextMessage = Exclude<ToSearchWorker, { type: "search" }>;

export function feedIndex(index: SearchIndex, message: TextMessage): void {
  switch (message.type) {
    case "log":
      index.setOutput(message.sessionId, message.lines, message.tail);
      break;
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
  }
}
