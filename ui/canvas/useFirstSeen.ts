// Whether a window has ever been within the page's view. A terminal out of view makes its
// emulator only then: a restore of many windows pays at once only for those the user sees,
// while every shell runs and its output is kept.
import { useEffect, useState, type RefObject } from "react";

/**
 * True from the first time `ref`'s element intersects the page's view, and from the start when
 * `now` is true (an active window takes keys wherever it is). It never turns false again.
 * Without an intersection observer, everything counts as seen.
 */
export function useFirstSeen(ref: RefObject<Element | null>, now: boolean): boolean {
  const [seen, setSeen] = useState(() => now || typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (seen) return;
    if (now) {
      setSeen(true);
      return;
    }
    const element = ref.current;
    if (!element) return;
    const observer = new IntersectionObserver((entries) => {
      if (entries.some((entry) => entry.isIntersecting)) setSeen(true);
    });
    observer.observe(element);
    return () => observer.disconnect();
  }, [seen, now, ref]);
  return seen || now;
}
