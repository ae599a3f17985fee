// When and where each audio track starts when the preview starts playing.
import { trackLengthMs } from './lanes';

export type AudioStart =
  /** Play now from `fileSec`; pause after `stopAfterMs` (null: until playback stops). */
  | { kind: 'now'; fileSec: number; stopAfterMs: number | null }
  /** Start from `fileSec` after `delayMs`. */
  | { kind: 'later'; delayMs: number; fileSec: number; stopAfterMs: number | null }
  /** The track has already ended at this position. */
  | { kind: 'ended' };

export interface PlannedTrack {
  fileOffsetMs: number;
  timelineStartMs: number;
  durationMs: number;
  fileDurationSec?: number;
}

/**
 * The start of one track for playback starting at `positionMs` (ms in the range) on a cut of
 * `cutMs`. Past the track's start the file time is offset + elapsed, wrapped at the file's length
 * when known (the track loops); before it, the file starts from its offset after the gap.
 * A track with its own length stops where its block ends.
 */
export function planAudioStart(track: PlannedTrack, positionMs: number, cutMs: number): AudioStart {
  const fileMs = track.fileDurationSec && track.fileDurationSec > 0 ? track.fileDurationSec * 1000 : 0;
  const offset = Math.max(0, track.fileOffsetMs);
  const lengthMs = track.durationMs > 0 ? trackLengthMs(track.durationMs, track.fileDurationSec, track.timelineStartMs, cutMs) : null;
  if (positionMs >= track.timelineStartMs) {
    const elapsed = positionMs - track.timelineStartMs;
    if (lengthMs !== null && elapsed >= lengthMs) return { kind: 'ended' };
    let at = offset + elapsed;
    if (fileMs > 0) at %= fileMs;
    return { kind: 'now', fileSec: at / 1000, stopAfterMs: lengthMs === null ? null : lengthMs - elapsed };
  }
  const startAt = fileMs > 0 ? offset % fileMs : offset;
  return { kind: 'later', delayMs: track.timelineStartMs - positionMs, fileSec: startAt / 1000, stopAfterMs: lengthMs };
}
