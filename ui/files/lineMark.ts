// Shows one line of a file viewer's text: scrolls the viewer to it and marks it with a band
// laid over the text, which stays until another line is marked.

const MARK_CLASS = "file-line-mark";

/** The text range of line `line` (0-based) in `block`, or null when the block does not hold it (yet). */
function lineRange(block: HTMLElement, line: number): Range | null {
  const walker = document.createTreeWalker(block, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  let breaks = 0;
  let started = false;
  let last: Text | null = null;
  for (let node = walker.nextNode() as Text | null; node; node = walker.nextNode() as Text | null) {
    last = node;
    if (!started && breaks === line) {
      range.setStart(node, 0);
      started = true;
    }
    for (let at = node.data.indexOf("\n"); at !== -1; at = node.data.indexOf("\n", at + 1)) {
      if (started) {
        range.setEnd(node, at);
        return range;
      }
      if (++breaks === line) {
        range.setStart(node, at + 1);
        started = true;
      }
    }
  }
  if (!started || last === null) return null;
  range.setEnd(last, last.data.length);
  return range;
}

/**
 * Scrolls `body` (the viewer's scrolling box) so that the line is in its middle and marks it.
 * False when the line has no place on the page yet: its text is still being added, or its part
 * of the text was out of view and is only now being laid out.
 */
export function markLine(body: HTMLElement, line: number): boolean {
  const block = body.querySelector("pre");
  const range = block ? lineRange(block, line) : null;
  if (!range) return false;
  const all = Array.from(range.getClientRects());
  // A line starting a part of the text has its start at the end of the part before, an empty box there.
  const rects = all.some((r) => r.width > 0) ? all.filter((r) => r.width > 0) : all;
  if (rects.length === 0) {
    // A part of the text out of view is not laid out, so it has no boxes yet: brought into
    // view, it has them by the next try.
    const part = range.endContainer.parentElement?.closest<HTMLElement>(".file-chunk");
    if (part) body.scrollTop = part.offsetTop;
    return false;
  }
  // The band goes in the line's part of the text, so that it moves with it when the parts
  // before are laid out at their real heights.
  const part = range.endContainer.parentElement?.closest<HTMLElement>(".file-chunk");
  if (!part) return false;
  const box = part.getBoundingClientRect();
  // The canvas may be zoomed: screen pixels over the box's own.
  const scale = part.offsetHeight > 0 ? box.height / part.offsetHeight : 1;
  const top = (Math.min(...rects.map((r) => r.top)) - box.top) / scale;
  const bottom = (Math.max(...rects.map((r) => r.bottom)) - box.top) / scale;
  body.querySelector(`.${MARK_CLASS}`)?.remove();
  const mark = document.createElement("div");
  mark.className = MARK_CLASS;
  mark.style.top = `${top}px`;
  mark.style.height = `${Math.max(bottom - top, 1)}px`;
  part.appendChild(mark);
  centre(body, mark);
  return true;
}

/** Scrolls `body` so that `mark` is in its middle. */
function centre(body: HTMLElement, mark: HTMLElement): void {
  const box = body.getBoundingClientRect();
  const scale = body.offsetHeight > 0 ? box.height / body.offsetHeight : 1;
  const band = mark.getBoundingClientRect();
  const offset = (band.top - box.top) / scale - (body.clientHeight - band.height / scale) / 2;
  body.scrollTop = Math.max(0, body.scrollTop + offset);
}

/** Frames during which a marked line is kept in the middle while the text around it settles. */
const SETTLE_FRAMES = 10;

function keepCentred(body: HTMLElement, frames: number): void {
  const mark = body.querySelector<HTMLElement>(`.${MARK_CLASS}`);
  if (!mark || frames <= 0) return;
  centre(body, mark);
  requestAnimationFrame(() => keepCentred(body, frames - 1));
}

/** How long a mark waits for its line to be added to a long text. */
const MARK_WAIT_MS = 3000;
const MARK_RETRY_MS = 50;

/** `markLine`, retried while a long text is still being added. */
export function markLineWhenShown(body: () => HTMLElement | null, line: number): void {
  const deadline = performance.now() + MARK_WAIT_MS;
  const attempt = () => {
    const element = body();
    if (!element || performance.now() > deadline) return;
    // Parts of the text laid out only now, above the line, may still move it.
    if (markLine(element, line)) return void requestAnimationFrame(() => keepCentred(element, SETTLE_FRAMES));
    setTimeout(attempt, MARK_RETRY_MS);
  };
  attempt();
}
