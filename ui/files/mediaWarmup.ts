// The web view's video player starts on its first use: the media framework loads (scanning its
// plugins first when their cache is cold, which takes seconds) and the player lists the types it
// can play, all on the page's thread. Done once after start instead, the core building the cache
// off any thread the page waits on and the page asking its player a question when idle, so that
// the first video a person opens does not pay for it.
import type { Invoke } from "../workspace/types";

export interface MediaWarmupDeps {
  invoke: Invoke;
  /** Runs `task` once the page has nothing more urgent to do. */
  whenIdle: (task: () => void) => void;
  /** Asks the page's video player about a type, which starts it. */
  askPlayer: () => void;
}

/** Rejects, without asking the player, when the core's media framework could not start. */
export async function warmMediaPlayer({ invoke, whenIdle, askPlayer }: MediaWarmupDeps): Promise<void> {
  await invoke("prepare_media");
  await new Promise<void>((resolve) =>
    whenIdle(() => {
      askPlayer();
      resolve();
    }),
  );
}

/** The page's own idle time and video player. */
export function browserMediaWarmup(invoke: Invoke): MediaWarmupDeps {
  return {
    invoke,
    whenIdle: (task) =>
      typeof window.requestIdleCallback === "function" ? window.requestIdleCallback(task, { timeout: 2000 }) : window.setTimeout(task, 0),
    askPlayer: () => void document.createElement("video").canPlayType("video/mp4"),
  };
}
