// Which highlighter language a text file's extension asks for.

const LANGUAGE_BY_EXTENSION: Record<string, string> = {
  ts: "typescript",
  tsx: "typescript",
  js: "javascript",
  jsx: "javascript",
  py: "python",
  rs: "rust",
  go: "go",
  java: "java",
  c: "c",
  cpp: "cpp",
  h: "cpp",
  json: "json",
  yml: "yaml",
  yaml: "yaml",
  toml: "toml",
  md: "markdown",
  markdown: "markdown",
  html: "xml",
  xml: "xml",
  css: "css",
  sh: "bash",
  zsh: "bash",
  bash: "bash",
  ini: "ini",
  log: "plaintext",
  txt: "plaintext",
};

/** The text after the path's last ".", lower-cased; null for a path without ".". */
export function extensionOf(path: string): string | null {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? null : path.slice(dot + 1).toLowerCase();
}

/** The mapped language, or null when the highlighter should detect one itself. */
export function languageForPath(path: string): string | null {
  const extension = extensionOf(path);
  if (extension === null || !Object.hasOwn(LANGUAGE_BY_EXTENSION, extension)) return null;
  return LANGUAGE_BY_EXTENSION[extension];
}
