// Removed spans inside a cut: merging, handle limits, range adjustment and time mapping.
import type { FocusKeyframe, Removal } from '@/lib/cutEditorState';

/**
 * Sorted by start; a removal starting at or before the previous one's end joins it. A reason
 * survives only where every removal joined into the span carries that same reason.
 */
export function mergeRemovals(list: readonly Removal[]): Removal[] {
  const sorted = list
    .filter((r) => Number.isFinite(r.startMs) && Number.isFinite(r.endMs) && r.endMs > r.startMs)
    .map((r): Removal => (r.reason ? { startMs: r.startMs, endMs: r.endMs, reason: r.reason } : { startMs: r.startMs, endMs: r.endMs }))
    .sort((a, b) => a.startMs - b.startMs);
  const out: Removal[] = [];
  for (const r of sorted) {
    const last = out[out.length - 1];
    if (last && r.startMs <= last.endMs) {
      last.endMs = Math.max(last.endMs, r.endMs);
      if (last.reason !== r.reason) delete last.reason;
    } else out.push(r);
  }
  return out;
}

export function sameRemovals(a: readonly Removal[], b: readonly Removal[]): boolean {
  const ma = mergeRemovals(a);
  const mb = mergeRemovals(b);
  return ma.length === mb.length && ma.every((r, i) => r.startMs === mb[i].startMs && r.endMs === mb[i].endMs);
}

/** The smallest gap a removal keeps: max(1 ms, 0.5 % of the range). */
export function minRemovalGap(durMs: number): number {
  return Math.max(1, Math.round(durMs * 0.005));
}

/** The removal containing a position (start inclusive, end exclusive), if any. */
export function removalAt(removals: readonly Removal[], posMs: number): Removal | undefined {
  return removals.find((r) => posMs >= r.startMs && posMs < r.endMs);
}

/** A drag across the track area; null when narrower than 0.5 % of it. Fractions in 0..1. */
export function removalFromSelection(fromFrac: number, toFrac: number, durMs: number): Removal | null {
  const a = Math.min(1, Math.max(0, Math.min(fromFrac, toFrac)));
  const b = Math.min(1, Math.max(0, Math.max(fromFrac, toFrac)));
  if (b - a < 0.005) return null;
  const r = { startMs: Math.round(a * durMs), endMs: Math.round(b * durMs) };
  return r.endMs > r.startMs ? r : null;
}

export type RemovalHandle = 'start' | 'end' | 'move';

/**
 * Applies a handle drag to removal `index` of a sorted list, kept between its neighbours with the
 * minimum gap. `valueMs` is the pointer time for start/end handles and the new start for a move.
 * Returns the list unchanged when a move would not fit.
 */
export function dragRemoval(
  list: readonly Removal[], index: number, handle: RemovalHandle, valueMs: number, durMs: number,
): Removal[] {
  const r = list[index];
  if (!r) return [...list];
  const gap = minRemovalGap(durMs);
  const lo = index > 0 ? list[index - 1].endMs : 0;
  const hi = index < list.length - 1 ? list[index + 1].startMs : durMs;
  const clamp = (v: number, a: number, b: number) => Math.min(b, Math.max(a, v));
  let next: Removal;
  if (handle === 'start') {
    next = { startMs: Math.round(clamp(valueMs, lo, r.endMs - gap)), endMs: r.endMs };
  } else if (handle === 'end') {
    next = { startMs: r.startMs, endMs: Math.round(clamp(valueMs, r.startMs + gap, hi)) };
  } else {
    const len = r.endMs - r.startMs;
    const start = Math.round(clamp(valueMs, lo, hi - len));
    if (start < lo || start + len > hi || len < gap) return [...list];
    next = { startMs: start, endMs: start + len };
  }
  if (next.endMs - next.startMs < gap && handle !== 'move') return [...list];
  return list.map((x, i) => (i === index ? next : x));
}

export interface AdjustedRange {
  startMs: number;
  endMs: number;
  removals: Removal[];
  focusKeyframes: FocusKeyframe[];
}

/**
 * New range bounds with the rules of the range bar: the start at most 2 s before the end, the end
 * at least 2 s after the start and at most the video's length (or 5 minutes past the end while
 * unknown); removals and keyframes shifted to the new start and clipped, slivers under 50 ms dropped.
 */
export function adjustRange(
  cur: { startMs: number; endMs: number; removals: readonly Removal[]; focusKeyframes: readonly FocusKeyframe[] },
  nextStart: number,
  nextEnd: number,
  videoDurationMs: number | null,
): AdjustedRange {
  const S = cur.startMs;
  const E = cur.endMs;
  const maxEnd = videoDurationMs && videoDurationMs > 0 ? videoDurationMs : E + 300_000;
  const s = Math.round(Math.min(Math.max(nextStart, 0), E - 2000));
  const e = Math.round(Math.max(Math.min(nextEnd, maxEnd), S + 2000));
  const shift = S - s;
  const len = e - s;
  const removals = mergeRemovals(
    cur.removals
      .map((r) => ({ startMs: Math.max(0, r.startMs + shift), endMs: Math.min(len, r.endMs + shift) }))
      .filter((r) => r.endMs - r.startMs >= 50),
  );
  const focusKeyframes = cur.focusKeyframes
    .map((k) => ({ ...k, atMs: k.atMs + shift }))
    .filter((k) => k.atMs >= 0 && k.atMs <= len);
  return { startMs: s, endMs: e, removals, focusKeyframes };
}

export function totalRemoved(removals: readonly Removal[]): number {
  return mergeRemovals(removals).reduce((sum, r) => sum + (r.endMs - r.startMs), 0);
}

/** The clip's length once the removals are cut out: what the render will last. Removals are
 *  counted only inside 0..`durMs`. */
export function outputLengthMs(durMs: number, removals: readonly Removal[]): number {
  const inside = removals.map((r) => ({ startMs: Math.max(0, r.startMs), endMs: Math.min(durMs, r.endMs) }));
  return Math.max(0, durMs - totalRemoved(inside));
}

/**
 * A removal between two playhead positions (marked with the keyboard), in either order, kept
 * inside the cut 0..`durMs`; null when it would be narrower than the track area's minimum
 * (0.5 % of the cut).
 */
export function removalBetween(aMs: number, bMs: number, durMs: number): Removal | null {
  if (!(durMs > 0) || !Number.isFinite(aMs) || !Number.isFinite(bMs)) return null;
  const clamp = (ms: number) => Math.round(Math.min(durMs, Math.max(0, ms)));
  const startMs = clamp(Math.min(aMs, bMs));
  const endMs = clamp(Math.max(aMs, bMs));
  return endMs - startMs >= durMs * 0.005 && endMs > startMs ? { startMs, endMs } : null;
}

/** Range time → output time: less the merged removals that end at or before it. */
export function toOutputTime(removals: readonly Removal[], rangeMs: number): number {
  let out = rangeMs;
  for (const r of mergeRemovals(removals)) if (r.endMs <= rangeMs) out -= r.endMs - r.startMs;
  return out;
}

/** Output time → range time: add each removal's length while the time lies past its start. */
export function toRangeTime(removals: readonly Removal[], outputMs: number): number {
  let added = 0;
  for (const r of mergeRemovals(removals)) {
    if (outputMs > r.startMs - added) added += r.endMs - r.startMs;
    else break;
  }
  return outputMs + added;
}

/**
 * Where the player stands after the range moved, in source ms: a position at the old start
 * follows the start (the frame shown is the new start's, not a stale one); any other position
 * stays on its frame while the new range holds it, else goes to the new start.
 */
export function sourceMsAfterRangeMove(
  before: { startMs: number; endMs: number },
  after: { startMs: number; endMs: number },
  videoMs: number,
): number {
  // Within a frame of the old start counts as "at the start".
  const atStart = Math.abs(videoMs - before.startMs) < 40;
  if (atStart || videoMs < after.startMs || videoMs >= after.endMs) return after.startMs;
  return videoMs;
}
