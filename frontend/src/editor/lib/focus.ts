// Focus keyframes steer the horizontal position of the 9:16 crop window.
import type { FocusKeyframe } from '@/lib/cutEditorState';

/** Width of a 9:16 window as a fraction of a 16:9 frame's width. */
export const CROP_WIDTH_FRACTION = 9 / 16 / (16 / 9);

/** Focus x at a time: held by "snap", smoothstep towards the next by "ease" (or no transition). */
export function focusAt(keyframes: readonly FocusKeyframe[], atMs: number): number {
  if (keyframes.length === 0) return 0.5;
  const sorted = [...keyframes].sort((a, b) => a.atMs - b.atMs);
  if (atMs <= sorted[0].atMs) return sorted[0].x;
  const last = sorted[sorted.length - 1];
  if (atMs >= last.atMs) return last.x;
  for (let i = 0; i < sorted.length - 1; i++) {
    const a = sorted[i];
    const b = sorted[i + 1];
    if (atMs >= a.atMs && atMs < b.atMs) {
      if (a.transition === 'snap') return a.x;
      const span = b.atMs - a.atMs;
      const u = span > 0 ? (atMs - a.atMs) / span : 1;
      return a.x + (b.x - a.x) * u * u * (3 - 2 * u);
    }
  }
  return last.x;
}

/** Left edge of the crop window as a fraction of the frame width. */
export function cropLeftFraction(x: number, mirrored: boolean): number {
  const fx = mirrored ? 1 - x : x;
  return fx * (1 - CROP_WIDTH_FRACTION);
}

/** Focus x for a pointer at `pointerX` over a video box [boxLeft, boxLeft + boxWidth]. */
export function focusFromPointer(pointerX: number, boxLeft: number, boxWidth: number, mirrored: boolean): number {
  if (boxWidth <= 0) return 0.5;
  const raw = (pointerX - boxLeft - (boxWidth * CROP_WIDTH_FRACTION) / 2) / (boxWidth * (1 - CROP_WIDTH_FRACTION));
  const x = Math.min(1, Math.max(0, raw));
  return mirrored ? 1 - x : x;
}

/** Adds a "snap" keyframe, replacing every keyframe within max(200 ms, 0.5 % of the range) of it. */
export function placeSnapKeyframe(
  keyframes: readonly FocusKeyframe[], atMs: number, x: number, durMs: number,
): FocusKeyframe[] {
  const window = Math.max(200, durMs * 0.005);
  const kept = keyframes.filter((k) => Math.abs(k.atMs - atMs) > window);
  return [...kept, { atMs, x, transition: 'snap' as const }].sort((a, b) => a.atMs - b.atMs);
}
