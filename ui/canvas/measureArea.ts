import { visibleArea, type Area } from "./visibleArea";

/** The visible canvas area as laid out now: right of the sidebar when it is open, below the top bar. */
export function measureVisibleArea(canvas: HTMLElement | null, sidebarOpen: boolean): Area | null {
  if (!canvas) return null;
  const topbar = document.querySelector(".topbar");
  const sidebar = sidebarOpen ? document.querySelector(".sidebar") : null;
  return visibleArea(
    canvas.getBoundingClientRect(),
    topbar?.getBoundingClientRect() ?? null,
    sidebar?.getBoundingClientRect() ?? null,
  );
}
