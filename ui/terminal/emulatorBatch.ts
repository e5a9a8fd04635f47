// Opens the emulators of windows that come into view together. Opened on the page, each emulator
// measures its characters at once, which lays out the whole page: thirty windows coming into view
// paid thirty layouts one after the other. Opened off the page, then put on it all together, they
// share one layout, and each is fitted to its body, hidden, after every size was read.
import { createEmulator, type Emulator } from "./emulator";
import { emulatorContainer, hostEmulator } from "./emulatorHost";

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
  const made = batch.map((request) => {
    const emulator = createEmulator();
    const container = emulatorContainer();
    emulator.term.open(container);
    return { request, emulator, container };
  });
  for (const { request, container } of made) hostEmulator(request.body, container);
  // Off the page the characters had no size; a resize to the same grid measures them now.
  for (const { emulator } of made) emulator.term.resize(emulator.term.cols, emulator.term.rows);
  const grids = made.map(({ emulator }) => emulator.fit.proposeDimensions());
  // Resized while laid out, each emulator would measure its characters again, one layout each.
  // Hidden rather than taken off the page: each emulator put back on it left the web process
  // about 0.2 MB more per window (with their style sheets shared as much, so not their parsing).
  for (const { container } of made) container.style.display = "none";
  made.forEach(({ emulator }, i) => {
    const grid = grids[i];
    if (grid && Number.isFinite(grid.cols) && Number.isFinite(grid.rows)) emulator.term.resize(grid.cols, grid.rows);
  });
  for (const { container } of made) container.style.display = "";
  for (const { request, emulator } of made) request.opened(emulator);
}
