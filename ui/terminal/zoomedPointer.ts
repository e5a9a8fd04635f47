// The canvas zooms windows with a CSS transform, but the emulator turns a pointer's screen
// position into a cell by dividing by its unzoomed cell size. Mouse events bound for an emulator
// are given the position they would have at 100 %, measured against the emulator's screen
// element, so selection, link clicks and mouse reports to programs hit the cell under the pointer.

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

interface Point {
  x: number;
  y: number;
}

/**
 * The client point that lies as far from the box's corner, at the box's layout size, as the
 * pointer does on the drawn (transformed) box. A box not drawn at all keeps the point.
 */
export function unzoomedPoint(clientX: number, clientY: number, drawn: Box, layout: { width: number; height: number }): Point {
  const scaleX = layout.width > 0 && drawn.width > 0 ? drawn.width / layout.width : 1;
  const scaleY = layout.height > 0 && drawn.height > 0 ? drawn.height / layout.height : 1;
  return { x: drawn.left + (clientX - drawn.left) / scaleX, y: drawn.top + (clientY - drawn.top) / scaleY };
}

/** The emulator reads only these mouse events' positions. */
const MOUSE_EVENTS = ["mousedown", "mousemove", "mouseup", "click", "dblclick", "auxclick", "contextmenu", "wheel"] as const;
/** While a press lasts the emulator follows the pointer on the whole document. */
const DRAG_EVENTS = ["mousemove", "mouseup"] as const;

/** Each event is corrected once, whichever listener sees it first. */
const corrected = new WeakSet<Event>();

function correct(event: MouseEvent, reference: HTMLElement): void {
  if (corrected.has(event)) return;
  corrected.add(event);
  const drawn = reference.getBoundingClientRect();
  const layout = { width: reference.offsetWidth, height: reference.offsetHeight };
  if (drawn.width === layout.width && drawn.height === layout.height) return;
  const { x, y } = unzoomedPoint(event.clientX, event.clientY, drawn, layout);
  // The positions are read-only accessors on the prototype; an own property shadows them.
  for (const [name, value] of [["clientX", x], ["clientY", y], ["x", x], ["y", y]] as const) {
    Object.defineProperty(event, name, { value, configurable: true });
  }
}

/**
 * Corrects the positions of mouse events inside `host` (the emulator's container) and, while a
 * press that started there lasts, of moves and the release anywhere on the page. `reference`
 * gives the element the emulator measures from (its screen). Returns the function that stops.
 * Ctrl+wheel never reaches the emulator (the canvas zooms with it), so listening inside the
 * host leaves the canvas's own wheel handling alone.
 */
export function correctZoomedPointer(host: HTMLElement, reference: () => HTMLElement | null): () => void {
  const win = host.ownerDocument.defaultView;
  let pressed = false;
  const inside = (event: Event) => {
    const target = reference();
    if (target) correct(event as MouseEvent, target);
    if (event.type === "mousedown") pressed = true;
  };
  const dragging = (event: Event) => {
    if (!pressed) return;
    const target = reference();
    if (target) correct(event as MouseEvent, target);
    if (event.type === "mouseup") pressed = false;
  };
  for (const type of MOUSE_EVENTS) host.addEventListener(type, inside, { capture: true });
  for (const type of DRAG_EVENTS) win?.addEventListener(type, dragging, { capture: true });
  return () => {
    for (const type of MOUSE_EVENTS) host.removeEventListener(type, inside, { capture: true });
    for (const type of DRAG_EVENTS) win?.removeEventListener(type, dragging, { capture: true });
  };
}
