/** The last piece of a path split at "/" and "\"; the whole path when it ends with a separator. */
export function baseName(path: string): string {
  const last = path.split(/[/\\]/).pop() ?? "";
  return last === "" ? path : last;
}
