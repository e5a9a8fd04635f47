import { useMemo, useState, type Ref } from "react";
import type { FileKind } from "../workspace/types";
import ChunkedText from "./ChunkedText";
import type { FileContent } from "./loadFile";
import { splitText } from "./textChunks";
import { VIDEO_FAILED } from "./loadErrorText";

interface FileBodyProps {
  content: FileContent;
  kind: FileKind;
  name: string;
  /** The text is to be highlighted; `markup` is null until the highlighter has answered. */
  highlighted: boolean;
  markup: string[] | null;
  /** The scrolling box, for showing one line of the text. */
  bodyRef?: Ref<HTMLDivElement>;
}

/**
 * A video element that leaves the page stops reading its file. Left alone, the web view's player
 * goes on loading it to the end (hundreds of MB for a long recording) until the element is
 * collected, and the next video opened waits behind that read.
 */
function stopLoadingWhenRemoved(video: HTMLVideoElement) {
  return () => {
    video.removeAttribute("src");
    video.load();
  };
}

/**
 * A video from the media server; a read that fails (the file deleted or cut short) shows why.
 * Its controls come with its first frame: the web view builds them by script on the page's
 * thread, a few hundred milliseconds that would otherwise delay the start of loading.
 */
function Video({ url }: { url: string }) {
  const [failedUrl, setFailedUrl] = useState<string | null>(null);
  const [shownUrl, setShownUrl] = useState<string | null>(null);
  if (failedUrl === url) return <div className="file-status error">{VIDEO_FAILED}</div>;
  return (
    <video
      ref={stopLoadingWhenRemoved}
      className="file-media"
      src={url}
      controls={shownUrl === url}
      onLoadedData={() => setShownUrl(url)}
      onError={() => setFailedUrl(url)}
    />
  );
}

function ReadyContent({ content, kind, name, highlighted, markup }: FileBodyProps) {
  const textPieces = useMemo(() => splitText(content.text), [content.text]);
  if (kind === "image" && content.media) return <img className="file-media" src={content.media.url} alt={name} />;
  if (kind === "pdf") return <iframe className="file-media" src={content.dataUrl} title={name} />;
  if (kind === "video" && content.media) return <Video url={content.media.url} />;
  if (!highlighted) return <ChunkedText className="file-text" pieces={textPieces} markup={false} />;
  // Until the markup arrives the same block shows the text uncoloured, so nothing reflows.
  if (markup === null) return <ChunkedText className="file-code" pieces={textPieces} markup={false} />;
  return <ChunkedText className="file-code" pieces={markup} markup />;
}

export default function FileBody(props: FileBodyProps) {
  const { status, error } = props.content;
  return (
    <div className="file-body" ref={props.bodyRef}>
      {status === "loading" && <div className="file-status">Loading…</div>}
      {status === "error" && <div className="file-status error">{error}</div>}
      {status === "ready" && props.content.notice && <div className="file-notice">{props.content.notice}</div>}
      {status === "ready" && <ReadyContent {...props} />}
    </div>
  );
}
