// What a newly added image, clip or audio track looks like.
import { newMediaId } from './ids';
import type { AudioTrack, ImageOverlay, VideoOverlay } from './types';

/** Height of the crop window's width in its own height units: a 9:16 window. */
const CROP_ASPECT = 9 / 16;
export const DEFAULT_OVERLAY_MS = 3000;

/** Natural width / height of a loaded image; 1 (square) when it could not be measured. */
export function imageAspect(naturalWidth: number, naturalHeight: number): number {
  if (!(naturalWidth > 0) || !(naturalHeight > 0) || !Number.isFinite(naturalWidth / naturalHeight)) return 1;
  return naturalWidth / naturalHeight;
}

/** A new image overlay, 40 % of the crop window wide, its height from the image's aspect, centred. */
export function newImageOverlay(filePath: string, aspect: number, imagesBefore: number): ImageOverlay {
  const a = aspect > 0 && Number.isFinite(aspect) ? aspect : 1;
  const width = 0.4;
  const height = Math.min(0.9, (width * CROP_ASPECT) / a);
  return {
    id: newMediaId('img'),
    filePath,
    x: 0.5 - width / 2,
    y: 0.5 - height / 2,
    width,
    height,
    startMs: 0,
    durationMs: DEFAULT_OVERLAY_MS,
    effectIn: 'fade',
    effectOut: 'fade',
    zIndex: imagesBefore,
    opacity: 1,
  };
}

/** A probed clip length in whole milliseconds; null when the clip cannot be used. */
export function clipLengthMs(probedSec: number | null | undefined): number | null {
  if (typeof probedSec !== 'number' || !Number.isFinite(probedSec) || probedSec <= 0) return null;
  const ms = Math.floor(probedSec * 1000 + 1e-6);
  return ms > 0 ? ms : null;
}

/** A new clip overlay at the cut's start, at most 3 s long, 45 % of the crop window wide, centred. */
export function newVideoOverlay(filePath: string, lengthSec: number, clipsBefore: number): VideoOverlay | null {
  const lengthMs = clipLengthMs(lengthSec);
  if (lengthMs === null) return null;
  const width = 0.45;
  const height = Math.min(0.9, width * CROP_ASPECT);
  return {
    id: newMediaId('vov'),
    filePath,
    timelineStartMs: 0,
    durationMs: Math.min(DEFAULT_OVERLAY_MS, lengthMs),
    sourceOffsetMs: 0,
    x: 0.5 - width / 2,
    y: 0.5 - height / 2,
    width,
    height,
    opacity: 1,
    zIndex: clipsBefore,
    volume: 1,
    muteMain: false,
    effectIn: 'fade',
    effectOut: 'fade',
    effectDurMs: 400,
    fileDurationSec: lengthSec,
  };
}

/** A new audio track at half volume from the cut's start; the length is kept when it was probed. */
export function newAudioTrack(path: string, lengthSec: number): AudioTrack {
  const track: AudioTrack = { id: newMediaId('tr'), path, volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0 };
  if (lengthSec > 0 && Number.isFinite(lengthSec)) track.fileDurationSec = lengthSec;
  return track;
}

/** Tracks with a path and no known length: the ones to probe when the set of track ids changes. */
export function tracksToProbe(tracks: AudioTrack[]): AudioTrack[] {
  return tracks.filter((t) => t.path.trim() !== '' && !(typeof t.fileDurationSec === 'number' && t.fileDurationSec > 0));
}

/** A key that changes exactly when the set of track ids changes. */
export function trackIdsKey(tracks: AudioTrack[]): string {
  return tracks
    .map((t) => t.id)
    .sort()
    .join('\n');
}
