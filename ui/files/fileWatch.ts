// Open viewers follow their files: the core watches exactly the files some viewer shows, and
// tells which one changed.
import type { Invoke } from "../workspace/types";

export const FILE_CHANGED_EVENT = "file:changed";

/** A file as the core names it: a path, with its exact bytes when they are not UTF-8. */
export interface WatchedFile {
  path: string;
  path_base64?: string;
}

type Listen = (event: string, handler: (event: { payload: WatchedFile }) => void) => Promise<() => void>;

const fileKey = (file: WatchedFile) => (file.path_base64 !== undefined ? `b64:${file.path_base64}` : file.path);

export interface FileWatch {
  /** Calls `onChange` whenever the file changes on disk, until the returned stop is called. */
  follow(file: WatchedFile, onChange: () => void): () => void;
}

export function createFileWatch(invoke: Invoke, listen: Listen): FileWatch {
  const followers = new Map<string, { file: WatchedFile; listeners: Set<() => void> }>();
  let listening: Promise<unknown> | null = null;

  // The whole set each time: the core lets go of the files no longer named.
  const askCore = () => {
    const files = [...followers.values()].map(({ file }) => file);
    const paths = files.filter((file) => file.path_base64 === undefined).map((file) => file.path);
    const pathsBase64 = files.flatMap((file) => (file.path_base64 !== undefined ? [file.path_base64] : []));
    invoke("watch_files", { paths, pathsBase64 }).catch(() => {});
  };

  return {
    follow(file, onChange) {
      listening ??= listen(FILE_CHANGED_EVENT, ({ payload }) => {
        for (const listener of followers.get(fileKey(payload))?.listeners ?? []) listener();
      });
      const key = fileKey(file);
      const known = followers.get(key);
      if (known) known.listeners.add(onChange);
      else {
        followers.set(key, { file, listeners: new Set([onChange]) });
        askCore();
      }
      return () => {
        const entry = followers.get(key);
        if (!entry?.listeners.delete(onChange) || entry.listeners.size > 0) return;
        followers.delete(key);
        askCore();
      };
    },
  };
}
