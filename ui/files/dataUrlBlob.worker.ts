// Turns Base64 data URLs into Blobs off the page's main thread.
import { blobOfDataUrl } from "./decodeDataUrl";
import { answerRequests } from "./workerCalls";
import type { DataUrlRequest } from "./dataUrlBlob";

answerRequests(({ dataUrl }: DataUrlRequest) => blobOfDataUrl(dataUrl));
