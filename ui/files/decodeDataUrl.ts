/** The bytes of a Base64 data URL as a Blob of the URL's type. */
export function blobOfDataUrl(dataUrl: string): Blob {
  const comma = dataUrl.indexOf(",");
  const header = dataUrl.slice(0, comma);
  if (!header.startsWith("data:") || !header.endsWith(";base64")) throw new Error("not a Base64 data URL");
  const binary = atob(dataUrl.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return new Blob([bytes], { type: header.slice("data:".length, -";base64".length) });
}
