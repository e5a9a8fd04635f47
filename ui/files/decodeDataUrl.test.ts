import { describe, expect, it } from "vitest";
import { blobOfDataUrl } from "./decodeDataUrl";

describe("blobOfDataUrl", () => {
  it.each([
    ["video/mp4", [0, 1, 2, 253, 254, 255]],
    ["video/webm", [0x1a, 0x45, 0xdf, 0xa3]],
    ["application/octet-stream", []],
  ])("gives the bytes of a %s data URL with its type", async (mime, bytes) => {
    const blob = blobOfDataUrl(`data:${mime};base64,${Buffer.from(bytes).toString("base64")}`);
    expect(blob.type).toBe(mime);
    expect([...new Uint8Array(await blob.arrayBuffer())]).toEqual(bytes);
  });

  it.each([
    ["a URL without Base64", "data:video/mp4,abc"],
    ["not a data URL", "blob:x,abc"],
    ["broken Base64", "data:video/mp4;base64,@@@"],
  ])("refuses %s", (_name, url) => {
    expect(() => blobOfDataUrl(url)).toThrow();
  });
});
