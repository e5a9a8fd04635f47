import { workerCalls } from "./workerCalls";

export interface DataUrlRequest {
  dataUrl: string;
}

const call = workerCalls<DataUrlRequest, Blob>(
  () => new Worker(new URL("./dataUrlBlob.worker.ts", import.meta.url), { type: "module" }),
);

/** The bytes of a Base64 data URL as a Blob of its type, decoded in a worker. */
export function blobFromDataUrl(dataUrl: string): Promise<Blob> {
  return call({ dataUrl });
}
