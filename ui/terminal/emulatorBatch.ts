// Opens the emulators of windows that come into view together. Opened on the page, each emulator
// measures its characters at once, which lays out the whole page: thirty windows coming into view
// paid thirty layouts one after the other. Instead every body's size is read in one go, and each
// emulator is made at the grid that fits its body, opened off the page and put on it with the
// others, so that they are laid out once, when they are first drawn.
import { createEmulator, type Emulator } from "./emulator";
import { emulatorContainer, emulatorRoot, hostEmulator } from "./emulatorHost";
import { shareThemeSheet } from "./sharedTheme";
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
  const boxes = batch.map(({ body }) => contentBox(body));
  // Every emulator has the same font: the cell the first one measured sizes the others at birth.
  let cell: Size | null = null;
  const made = batch.map((request, i) => {
    const scrollback = scrollbackSetting.get();
    const emulator = createEmulator(scrollbackSetting, (cell && gridIn(boxes[i], cell, scrollback)) ?? undefined);
    const container = emulatorContainer();
    emulator.term.open(container);
    shareMeasuredWidths(emulator.term);
    cell ??= cellOf(emulator.term);
    fitTo(emulator, gridIn(boxes[i], cellOf(emulator.term), scrollback));
    return { request, emulator, container };
  });
  const unmeasured = made.filter(({ emulator }) => !(cellOf(emulator.term).width > 0));
  for (const { request, emulator, container } of made) {
    shareThemeSheet(emulator.term, emulatorRoot(request.body));
    hostEmulator(request.body, container);
  }
  // Characters that could not be measured off the page are measured now, on it.
  if (unmeasured.length > 0) {
    for (const { emulator } of unmeasured) emulator.term.resize(emulator.term.cols, emulator.term.rows);
    for (const { emulator } of unmeasured) fitTo(emulator, emulator.fit.proposeDimensions() ?? null);
  }
  for (const { request, emulator } of made) request.opened(emulator);
}

function fitTo(emulator: Emulator, grid: Grid | null): void {
  if (!grid || !Number.isFinite(grid.cols) || !Number.isFinite(grid.rows)) return;
  if (grid.cols !== emulator.term.cols || grid.rows !== emulator.term.rows) emulator.term.resize(grid.cols, grid.rows);
}
