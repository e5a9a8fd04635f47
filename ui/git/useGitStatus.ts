import { useEffect, useState } from "react";
import { listen } from "../bridge";
import { loadErrorText } from "../files/loadErrorText";
import type { Invoke } from "../workspace/types";
import { GIT_CHANGED_EVENT, type GitChanges, type GitStatus } from "./gitStatus";

type Answer<T> = ({ state: "ok" } & T) | { state: "none"; reason: string };

const isObject = (reply: unknown): reply is Record<string, unknown> => typeof reply === "object" && reply !== null;

/** A reply of the right shape: "ok" with its list under `listKey`, or "none" with a reason. */
const validAnswer = (reply: unknown, listKey: string) =>
  isObject(reply) &&
  ((reply.state === "ok" && Array.isArray(reply[listKey])) || (reply.state === "none" && typeof reply.reason === "string"));

const listOf = (answer: object, listKey: string): { path: string }[] =>
  ((answer as Record<string, unknown>)[listKey] as { path: string }[] | undefined) ?? [];

/**
 * A git answer about the project, asked again whenever the core sees a change in its folders or
 * its repository. One ask runs at a time; changes during it ask for one more after it.
 * `watch`: this user also keeps the core's watch on the project (the sidebar does, for as long as
 * the project is open), renewed when the changed paths differ, as new folders may have come.
 */
function useGitAnswer<T>(invoke: Invoke, command: string, listKey: string, projectPath: string, watch: boolean): Answer<T> | null {
  const [answer, setAnswer] = useState<{ projectPath: string; reply: Answer<T> } | null>(null);

  useEffect(() => {
    if (projectPath === "") return;
    let live = true;
    let running = false;
    let again = false;
    let lastPaths: string | null = null;
    const refresh = async () => {
      if (running) {
        again = true;
        return;
      }
      running = true;
      do {
        again = false;
        const reply = await invoke(command, { projectPath }).then(
          (value): Answer<T> =>
            validAnswer(value, listKey) ? (value as Answer<T>) : { state: "none", reason: "git gave no answer." },
          (failure: unknown): Answer<T> => ({ state: "none", reason: loadErrorText(failure) }),
        );
        if (!live) return;
        setAnswer({ projectPath, reply });
        const paths = listOf(reply, listKey)
          .map((entry) => entry.path)
          .join("\0");
        if (watch && paths !== lastPaths) invoke("watch_git", { projectPath }).catch(() => {});
        lastPaths = paths;
      } while (again && live);
      running = false;
    };
    void refresh();
    let stopListening: (() => void) | null = null;
    void listen(GIT_CHANGED_EVENT, () => void refresh()).then((stop) => {
      if (live) stopListening = stop;
      else stop();
    });
    return () => {
      live = false;
      stopListening?.();
      if (watch) invoke("watch_git", { projectPath: "" }).catch(() => {});
    };
  }, [invoke, command, listKey, projectPath, watch]);

  return answer?.projectPath === projectPath ? answer.reply : null;
}

/** The project's changed paths and their marks; null until the first answer. */
export function useGitStatus(invoke: Invoke, projectPath: string, watch = false): GitStatus | null {
  return useGitAnswer<{ entries: Extract<GitStatus, { state: "ok" }>["entries"] }>(
    invoke,
    "git_status",
    "entries",
    projectPath,
    watch,
  );
}

/** The project's changed files with their line counts; null until the first answer. */
export function useGitChanges(invoke: Invoke, projectPath: string): GitChanges | null {
  return useGitAnswer<{ files: Extract<GitChanges, { state: "ok" }>["files"] }>(invoke, "git_changes", "files", projectPath, false);
}
