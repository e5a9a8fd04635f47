// Which highlighter language a text file's name or extension asks for.
import { baseName } from "./baseName";

const LANGUAGE_BY_EXTENSION: Record<string, string> = {
  ts: "typescript",
  tsx: "typescript",
  js: "javascript",
  jsx: "javascript",
  cjs: "javascript",
  mjs: "javascript",
  cts: "typescript",
  mts: "typescript",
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
  diff: "diff",
  patch: "diff",
  sql: "sql",
  mk: "makefile",
  dockerfile: "dockerfile",
  // key = value with # comments, which is what most of these hold.
  conf: "ini",
  cfg: "ini",
  // No language of their own: detection would only guess.
  csv: "plaintext",
  tsv: "plaintext",
  gitignore: "plaintext",
  dockerignore: "plaintext",
  npmignore: "plaintext",
  lock: "plaintext",
};

/** Whole names (lower-cased) that say more than their extension, or have none. */
const LANGUAGE_BY_NAME: Record<string, string> = {
  makefile: "makefile",
  gnumakefile: "makefile",
  dockerfile: "dockerfile",
  containerfile: "dockerfile",
  "cargo.lock": "toml",
  "poetry.lock": "toml",
  "uv.lock": "toml",
  license: "plaintext",
  licence: "plaintext",
  copying: "plaintext",
  authors: "plaintext",
};

/** The text after the path's last ".", lower-cased; null for a path without ".". */
export function extensionOf(path: string): string | null {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? null : path.slice(dot + 1).toLowerCase();
}

/** The mapped language, or null when the highlighter should detect one itself. */
export function languageForPath(path: string): string | null {
  const name = baseName(path).toLowerCase();
  if (Object.hasOwn(LANGUAGE_BY_NAME, name)) return LANGUAGE_BY_NAME[name];
  // A folder's dot says nothing about the file.
  const extension = extensionOf(name);
  if (extension === null || !Object.hasOwn(LANGUAGE_BY_EXTENSION, extension)) return null;
  return LANGUAGE_BY_EXTENSION[extension];
}
