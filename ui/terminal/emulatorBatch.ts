// Opens the emulators of windows that come into view together. Opened on the page, each emulator
// measures its characters at once, which lays out the whole page: thirty windows coming into view
// paid thirty layouts one after the other. Instead every body's size is read in one go, and each
// emulator is made at the grid that fits its body (from the character cell the first one measured
// off the page), opened off the page and put on it with the others, so that they are laid out
// once, when they are first drawn.
import { createEmulator, type Emulator } from "./emulator";
import { emulatorContainer, hostEmulator } from "./emulatorHost";
import { shareMeasuredWidths } from "./sharedWidths";
import { cellOf, contentBox, gridIn, type Grid, type Size } from "./emulatorGrid";
import { scrollbackSetting } from "./scrollbackSetting";

interface Request {
  body: HTMLElement;
  opened: (emulator: Emulator) => void;
}

let waiting: Request[] = [];

/**
 * Opens an emulator in `body` in the next microtask, with every other one asked for until then,
 * and hands it to `opened`. Gives the cancel, which does nothing once it was handed over.
 */
export function openEmulatorSoon(body: HTMLElement, opened: (emulator: Emulator) => void): () => void {
  const request: Request = { body, opened };
  if (waiting.length === 0) queueMicrotask(openWaiting);
  waiting.push(request);
  return () => {
    waiting = waiting.filter((r) => r !== request);
  };
}

function openWaiting(): void {
  const batch = waiting;
  waiting = [];
  const scrollback = scrollbackSetting.get();
  const boxes = batch.map(({ body }) => contentBox(body));
  // Every emulator has the same font: once one has measured its cell, the others are made at their grid.
  let cell: Size | null = null;
  const made = batch.map((request, i) => {
    const emulator = createEmulator(scrollbackSetting, (cell && gridIn(boxes[i], cell, scrollback)) ?? undefined);
    const container = emulatorContainer();
    emulator.term.open(container);
    shareMeasuredWidths(emulator.term);
    const measured = cellOf(emulator.term);
    const hasCell = measured.width > 0 && measured.height > 0;
    if (hasCell) cell ??= { ...measured };
    fitTo(emulator, gridIn(boxes[i], measured, scrollback));
    return { request, emulator, container, hasCell };
  });
  for (const { request, container } of made) hostEmulator(request.body, container);
  const unmeasured = made.filter(({ hasCell }) => !hasCell);
  if (unmeasured.length > 0) fitOnPage(unmeasured);
  for (const { request, emulator } of made) request.opened(emulator);
}

/**
 * Fits emulators whose characters had no size off the page: a resize to the same grid measures
 * them on it, all in one layout, and they are resized to their fit hidden, since resized while
 * laid out each would measure its characters again, one layout each. Hidden rather than taken off
 * the page: each emulator put back on it left the web process about 0.2 MB more per window.
 */
function fitOnPage(made: { emulator: Emulator; container: HTMLElement }[]): void {
  for (const { emulator } of made) emulator.term.resize(emulator.term.cols, emulator.term.rows);
  const grids = made.map(({ emulator }) => emulator.fit.proposeDimensions() ?? null);
  for (const { container } of made) container.style.display = "none";
  made.forEach(({ emulator }, i) => fitTo(emulator, grids[i]));
  for (const { container } of made) container.style.display = "";
}

function fitTo(emulator: Emulator, grid: Grid | null): void {
  if (!grid || !Number.isFinite(grid.cols) || !Number.isFinite(grid.rows)) return;
  if (grid.cols !== emulator.term.cols || grid.rows !== emulator.term.rows) emulator.term.resize(grid.cols, grid.rows);
}
