// Mapping between the range's timeline (before removals) and the cut's output timeline (after).
import type { Removal } from './types';

/** Length of the cut once the removals are taken out. */
export function outputDurationMs(durMs: number, removals: Removal[]): number {
  let removed = 0;
  for (const r of removals) {
    const s = Math.max(0, Math.min(durMs, r.startMs));
    const e = Math.max(0, Math.min(durMs, r.endMs));
    if (e > s) removed += e - s;
  }
  return Math.max(0, durMs - removed);
}

/** A position in the range as output time; a position inside a removal maps to its start. */
export function rangeToOutputMs(positionMs: number, removals: Removal[]): number {
  let removedBefore = 0;
  for (const r of removals) {
    if (r.endMs <= r.startMs || r.startMs >= positionMs) continue;
    removedBefore += Math.min(positionMs, r.endMs) - r.startMs;
  }
  return Math.max(0, positionMs - removedBefore);
}

/** Whether a span [startMs, startMs + durationMs) holds the time. */
export function spanHolds(startMs: number, durationMs: number, atMs: number): boolean {
  return atMs >= startMs && atMs < startMs + durationMs;
}
