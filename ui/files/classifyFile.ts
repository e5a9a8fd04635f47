import type { FileKind } from "../workspace/types";

const IMAGE_MIME: Record<string, string> = {
  png: "image/png",
  jpg: "image/jpeg",
  jpeg: "image/jpeg",
  gif: "image/gif",
  webp: "image/webp",
  bmp: "image/bmp",
  svg: "image/svg+xml",
};

const VIDEO_MIME: Record<string, string> = {
  mp4: "video/mp4",
  mov: "video/quicktime",
  webm: "video/webm",
  mkv: "video/x-matroska",
  avi: "video/x-msvideo",
};

const TEXT_EXTENSIONS = new Set([
  "txt", "md", "markdown", "json", "js", "ts", "tsx", "jsx", "py", "rs", "go", "java", "c", "cpp", "h",
  "css", "html", "xml", "yml", "yaml", "toml", "sh", "zsh", "bash", "env", "ini", "log",
]);

export interface FileClass {
  kind: FileKind;
  mime?: string;
}

/**
 * Decides how a file window shows a path. The extension is taken from the whole path, so a
 * dot in a folder name can count; a path without any dot matches nothing.
 */
export function classifyFile(path: string): FileClass {
  const lower = path.toLowerCase();
  const ext = lower.slice(lower.lastIndexOf(".") + 1);
  if (ext === "pdf") return { kind: "pdf", mime: "application/pdf" };
  if (Object.hasOwn(IMAGE_MIME, ext)) return { kind: "image", mime: IMAGE_MIME[ext] };
  if (Object.hasOwn(VIDEO_MIME, ext)) return { kind: "video", mime: VIDEO_MIME[ext] };
  if (TEXT_EXTENSIONS.has(ext)) return { kind: "text", mime: "text/plain" };
  return { kind: "unknown" };
}
