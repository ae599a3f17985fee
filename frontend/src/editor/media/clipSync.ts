// Keeping a clip overlay's own video element in step with the cut's position.

export const CLIP_DRIFT_SEC = 0.25;

/** Where in the clip file the element should be at `positionMs` (ms in the range), in seconds. */
export function clipFileTimeSec(clip: { sourceOffsetMs: number; timelineStartMs: number }, positionMs: number): number {
  return Math.max(0, clip.sourceOffsetMs + positionMs - clip.timelineStartMs) / 1000;
}

/** Re-seek only when the element drifted more than a quarter second, so playback stays smooth. */
export function needsReseek(currentSec: number, targetSec: number): boolean {
  return !Number.isFinite(currentSec) || Math.abs(currentSec - targetSec) > CLIP_DRIFT_SEC;
}
