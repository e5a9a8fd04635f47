// Canvas-wide actions that need the visible area: fit, tidy, bringing a window into view,
// stepping through windows, and a new terminal where it can be seen.
import { bringIntoView } from "./bringIntoView";
import { fitView } from "./fitView";
import { freeSpot } from "./freeSpot";
import { tidyLayout } from "./tidyLayout";
import type { Area } from "./visibleArea";
import { TERMINAL_SIZE, type Workspace } from "../workspace/workspace";

export function fitAll(workspace: Workspace, area: Area): void {
  const view = fitView(workspace.getState().windows, area);
  if (view) workspace.setView(view);
}

/** A grid in creation order shaped to the area, then fitted: one change, the same at any zoom. */
export function tidyWindows(workspace: Workspace, area: Area): void {
  const { windows, view } = workspace.getState();
  if (windows.length === 0) return;
  const spots = tidyLayout(windows, area);
  const placed = windows.map((w, i) => ({ ...w, ...spots[i] }));
  workspace.arrange(new Map(windows.map((w, i) => [w.id, spots[i]])), fitView(placed, area) ?? view);
}

/** Focuses the window and pans (zoom kept) just enough for it to be wholly visible. */
export function revealWindow(workspace: Workspace, id: string, area: Area): void {
  const { windows, view } = workspace.getState();
  const win = windows.find((w) => w.id === id);
  if (win) workspace.showWindow(id, bringIntoView(win, view, area));
}

/**
 * Brings every window the user opens into view as it opens (the view moves, the window keeps
 * its place). `area` is measured at that moment; nothing moves while there is none.
 */
export function revealOpenedWindows(workspace: Workspace, area: () => Area | null): () => void {
  return workspace.onWindowOpened((id) => {
    const now = area();
    if (now) revealWindow(workspace, id, now);
  });
}

/** The next (step 1) or previous (step −1) window in creation order, wrapping, made active and shown. */
export function stepWindow(workspace: Workspace, step: 1 | -1, area: Area): void {
  const { windows, activeId } = workspace.getState();
  if (windows.length === 0) return;
  const current = windows.findIndex((w) => w.id === activeId);
  const next =
    current === -1 ? (step === 1 ? 0 : windows.length - 1) : (current + step + windows.length) % windows.length;
  revealWindow(workspace, windows[next].id, area);
}

/** A new terminal at a free spot, apart from every window, including ones still starting. */
export function spawnTerminalInView(workspace: Workspace, area: Area): Promise<void> {
  return workspace.spawnTerminalPlaced((windows, view) => freeSpot(TERMINAL_SIZE, windows, view, area));
}
