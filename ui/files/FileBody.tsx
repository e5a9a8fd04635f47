import type { FileKind } from "../workspace/types";
import type { FileContent } from "./loadFile";

interface FileBodyProps {
  content: FileContent;
  kind: FileKind;
  name: string;
  /** The text is to be highlighted; `markup` is null until the highlighter has answered. */
  highlighted: boolean;
  markup: string | null;
}

function ReadyContent({ content, kind, name, highlighted, markup }: FileBodyProps) {
  if (kind === "image") return <img className="file-media" src={content.dataUrl} alt={name} />;
  if (kind === "pdf") return <iframe className="file-media" src={content.dataUrl} title={name} />;
  if (kind === "video") return <video className="file-media" src={content.dataUrl} controls />;
  if (!highlighted) return <pre className="file-text">{content.text}</pre>;
  // Until the markup arrives the same block shows the text uncoloured, so nothing reflows.
  return (
    <pre className="file-code">
      {markup === null ? <code>{content.text}</code> : <code dangerouslySetInnerHTML={{ __html: markup }} />}
    </pre>
  );
}

export default function FileBody(props: FileBodyProps) {
  const { status, error } = props.content;
  return (
    <div className="file-body">
      {status === "loading" && <div className="file-status">Loading…</div>}
      {status === "error" && <div className="file-status error">{error}</div>}
      {status === "ready" && <ReadyContent {...props} />}
    </div>
  );
}
