// Highlights texts off the page's main thread, one request at a time.
import hljs from "highlight.js";
import { highlightMarkup } from "./highlightText";
import { markupLines, splitMarkup } from "./textChunks";
import { answerRequests } from "./workerCalls";
import type { HighlightRequest } from "./highlighter";

answerRequests(({ text, language, perLine }: HighlightRequest) => {
  const markup = highlightMarkup(hljs, text, language);
  return perLine ? markupLines(markup) : splitMarkup(markup);
});
