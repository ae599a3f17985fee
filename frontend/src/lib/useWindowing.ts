// React side of lib/windowing: follows scrolling and resizing and answers the slice of a list to
// mount. The component re-renders only when the slice changes, not on every scroll event.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';
import { windowSlice, type WindowSlice } from './windowing';

/** Where the view meets a list element: its top relative to the list's top, and its height. */
function viewOf(list: HTMLElement, scroller: HTMLElement | null): { top: number; height: number } {
  const rect = list.getBoundingClientRect();
  if (scroller) {
    const s = scroller.getBoundingClientRect();
    return { top: s.top - rect.top, height: s.height };
  }
  return { top: -rect.top, height: window.innerHeight };
}

function sliceNow(list: HTMLElement | null, scroller: HTMLElement | null, heights: readonly number[], overscan: number): WindowSlice | null {
  if (!list) return null;
  const view = viewOf(list, scroller);
  return windowSlice(heights, view.top, view.height, overscan);
}

function sameSlice(a: WindowSlice, b: WindowSlice) {
  return a.first === b.first && a.end === b.end && a.padBefore === b.padBefore && a.padAfter === b.padAfter;
}

/**
 * The slice of items (heights in pixels) of the list element `list` that the view shows, widened
 * by `overscan` pixels. The view is `scroller` when given (a list that scrolls inside its own box),
 * else the window; any scroll of an ancestor counts. Before the first measure (before the first
 * paint) it mounts the first item only.
 */
export function useWindowSlice(
  list: RefObject<HTMLElement | null>,
  heights: readonly number[],
  overscan: number,
  scroller?: RefObject<HTMLElement | null>,
): WindowSlice {
  // Where the list stands is known only once it is laid out (the measure below runs before the
  // first paint), so the first render mounts the first item alone rather than a guess that may be
  // thrown away at once.
  const [slice, setSlice] = useState<WindowSlice>(() => windowSlice(heights, 0, 1, 0));
  const heightsRef = useRef(heights);

  // Heights changed (new items, a measured size): recompute at once, before paint.
  useLayoutEffect(() => {
    heightsRef.current = heights;
    const next = sliceNow(list.current, scroller?.current ?? null, heights, overscan);
    if (next) setSlice((prev) => (sameSlice(prev, next) ? prev : next));
  }, [list, scroller, heights, overscan]);

  useEffect(() => {
    let frame = 0;
    const measure = () => {
      frame = 0;
      const next = sliceNow(list.current, scroller?.current ?? null, heightsRef.current, overscan);
      if (next) setSlice((prev) => (sameSlice(prev, next) ? prev : next));
    };
    const schedule = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    // Capture: scrolls of any scrolling ancestor (the page's main region) arrive here too.
    window.addEventListener('scroll', schedule, { capture: true, passive: true });
    window.addEventListener('resize', schedule);
    return () => {
      window.removeEventListener('scroll', schedule, { capture: true });
      window.removeEventListener('resize', schedule);
      if (frame) cancelAnimationFrame(frame);
    };
  }, [list, scroller, overscan]);

  return slice;
}

/** The content width of an element, followed through resizes; `fallback` until measured. */
export function useElementWidth(el: RefObject<HTMLElement | null>, fallback: number): number {
  const [width, setWidth] = useState(fallback);
  useLayoutEffect(() => {
    const node = el.current;
    if (!node) return;
    setWidth(node.clientWidth || fallback);
    if (typeof ResizeObserver === 'undefined') return;
    const ro = new ResizeObserver(() => setWidth(node.clientWidth || fallback));
    ro.observe(node);
    return () => ro.disconnect();
  }, [el, fallback]);
  return width;
}
