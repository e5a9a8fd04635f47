// Highlights texts off the page's main thread, one request at a time.
import hljs from "highlight.js";
import { highlightMarkup } from "./highlightText";
import type { HighlightReply, HighlightRequest } from "./highlightMessages";

self.onmessage = (event: MessageEvent<HighlightRequest>) => {
  const { id, text, language } = event.data;
  let reply: HighlightReply;
  try {
    reply = { id, markup: highlightMarkup(hljs, text, language) };
  } catch (error) {
    reply = { id, error: String(error) };
  }
  self.postMessage(reply);
};
