export type IconKind = "image" | "video" | "pdf" | "code" | "text" | "file";

const KINDS: [IconKind, string[]][] = [
  ["image", ["png", "jpg", "jpeg", "gif", "webp", "bmp", "svg"]],
  ["video", ["mp4", "mov", "webm", "mkv", "avi"]],
  ["pdf", ["pdf"]],
  [
    "code",
    ["js", "jsx", "ts", "tsx", "py", "rs", "go", "java", "c", "cpp", "h", "cs", "rb", "php", "swift", "json",
      "yml", "yaml", "toml", "xml", "html", "css", "scss", "sh", "zsh", "bash", "ini"],
  ],
  ["text", ["md", "markdown", "txt", "log"]],
];

/** Chooses a file's icon from its name; whether it can be previewed is decided elsewhere. */
export function iconKindFor(name: string): IconKind {
  const dot = name.lastIndexOf(".");
  const ext = dot < 0 ? "" : name.slice(dot + 1).toLowerCase();
  return KINDS.find(([, extensions]) => extensions.includes(ext))?.[0] ?? "file";
}
