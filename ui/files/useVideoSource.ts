import { useEffect, useState } from "react";
import { blobFromDataUrl } from "./dataUrlBlob";

/**
 * What a video element plays for a data URL: an object URL of the same bytes, which the
 * webview starts playing several times sooner than a large data URL; the data URL itself if
 * the bytes cannot be decoded; null while decoding. The object URL is released when the
 * window closes or its file changes.
 */
export function useVideoSource(dataUrl: string): string | null {
  const [source, setSource] = useState<{ dataUrl: string; src: string } | null>(null);

  useEffect(() => {
    let current = true;
    let objectUrl: string | null = null;
    blobFromDataUrl(dataUrl).then(
      (blob) => {
        if (!current) return;
        objectUrl = URL.createObjectURL(blob);
        setSource({ dataUrl, src: objectUrl });
      },
      () => {
        if (current) setSource({ dataUrl, src: dataUrl });
      },
    );
    return () => {
      current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
    };
  }, [dataUrl]);

  return source?.dataUrl === dataUrl ? source.src : null;
}
