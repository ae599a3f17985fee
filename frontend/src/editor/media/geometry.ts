// Moving and resizing an overlay's rectangle inside the crop window (fractions 0..1).
import type { Rect, ResizeHandle } from './types';

export const MIN_OVERLAY_SIDE = 0.05;

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), Math.max(lo, hi));
}

/** The rectangle moved by (dx, dy), kept whole inside the window. */
export function moveRect(rect: Rect, dx: number, dy: number): Rect {
  return {
    ...rect,
    x: clamp(rect.x + dx, 0, 1 - rect.width),
    y: clamp(rect.y + dy, 0, 1 - rect.height),
  };
}

/** The rectangle resized from one side or corner by (dx, dy); the opposite sides stay put,
 *  no side goes below 0.05 and nothing leaves the window. */
export function resizeRect(rect: Rect, handle: ResizeHandle, dx: number, dy: number): Rect {
  let left = rect.x;
  let top = rect.y;
  let right = rect.x + rect.width;
  let bottom = rect.y + rect.height;
  if (handle.includes('w')) left = clamp(left + dx, 0, right - MIN_OVERLAY_SIDE);
  if (handle.includes('e')) right = clamp(right + dx, left + MIN_OVERLAY_SIDE, 1);
  if (handle.includes('n')) top = clamp(top + dy, 0, bottom - MIN_OVERLAY_SIDE);
  if (handle.includes('s')) bottom = clamp(bottom + dy, top + MIN_OVERLAY_SIDE, 1);
  return { x: left, y: top, width: right - left, height: bottom - top };
}

export const RESIZE_HANDLES: ResizeHandle[] = ['nw', 'n', 'ne', 'e', 'se', 's', 'sw', 'w'];
