// Drag rules of the image, clip and audio lanes. Every function takes the state at the start of
// the drag and the pointer's travel in milliseconds, so a drag never accumulates rounding.

export type SpanDrag = 'move' | 'start' | 'end';

export interface Span {
  startMs: number;
  durationMs: number;
}

export const MIN_OVERLAY_SPAN_MS = 100;
export const MIN_TRACK_MS = 1000;

/**
 * An overlay block dragged on a lane of `laneMs`: the middle moves it inside the lane, the left
 * handle moves the start and keeps the end, the right handle changes the length up to the lane's end.
 */
export function dragSpan(span: Span, mode: SpanDrag, deltaMs: number, laneMs: number, minMs = MIN_OVERLAY_SPAN_MS): Span {
  const d = Math.round(deltaMs);
  const end = span.startMs + span.durationMs;
  if (mode === 'move') {
    return { startMs: clamp(span.startMs + d, 0, laneMs - span.durationMs), durationMs: span.durationMs };
  }
  if (mode === 'start') {
    const startMs = clamp(span.startMs + d, 0, end - minMs);
    return { startMs, durationMs: end - startMs };
  }
  return { startMs: span.startMs, durationMs: clamp(span.durationMs + d, minMs, laneMs - span.startMs) };
}

function clamp(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), Math.max(lo, hi));
}

/** How long an audio track sounds: its own length, else the file's, else the rest of the cut. */
export function trackLengthMs(durationMs: number, fileDurationSec: number | undefined, timelineStartMs: number, cutMs: number): number {
  if (durationMs > 0) return durationMs;
  if (fileDurationSec && fileDurationSec > 0) return Math.round(fileDurationSec * 1000);
  return Math.max(0, cutMs - timelineStartMs);
}

export interface TrackBlock {
  startMs: number;
  /** Visible length, cut off at the cut's end. */
  lengthMs: number;
  /** The track is longer than its file, so the file repeats. */
  loops: boolean;
}

export function audioTrackBlock(
  track: { timelineStartMs: number; durationMs: number; fileDurationSec?: number },
  cutMs: number,
): TrackBlock {
  const length = trackLengthMs(track.durationMs, track.fileDurationSec, track.timelineStartMs, cutMs);
  const fileMs = track.fileDurationSec && track.fileDurationSec > 0 ? track.fileDurationSec * 1000 : 0;
  return {
    startMs: track.timelineStartMs,
    lengthMs: Math.max(0, Math.min(length, cutMs - track.timelineStartMs)),
    loops: fileMs > 0 && track.durationMs > fileMs,
  };
}

/** An audio block dragged: the middle moves its start (not below 0); the right edge sets its
 *  length (not below 1 s) from the length it showed when the drag began. */
export function dragAudioTrack(
  track: { timelineStartMs: number; durationMs: number; fileDurationSec?: number },
  mode: 'move' | 'end',
  deltaMs: number,
  cutMs: number,
): { timelineStartMs: number; durationMs: number } {
  const d = Math.round(deltaMs);
  if (mode === 'move') return { timelineStartMs: Math.max(0, track.timelineStartMs + d), durationMs: track.durationMs };
  // A track longer than the rest of the cut shows only up to the cut's end: the edge moves from there.
  const base = audioTrackBlock(track, cutMs).lengthMs;
  return { timelineStartMs: track.timelineStartMs, durationMs: Math.max(MIN_TRACK_MS, base + d) };
}
