// The overlay and track entries a render request carries.
import type { AudioTrack, ImageOverlay, VideoOverlay } from './types';

export function imageOverlaysForRender(images: ImageOverlay[]): Record<string, unknown>[] {
  return images.map((o) => ({
    id: o.id,
    filePath: o.filePath,
    x: o.x,
    y: o.y,
    width: o.width,
    height: o.height,
    startMs: o.startMs,
    durationMs: o.durationMs,
    effectIn: o.effectIn,
    effectOut: o.effectOut,
    zIndex: o.zIndex,
    opacity: o.opacity ?? 1,
  }));
}

export function videoOverlaysForRender(clips: VideoOverlay[]): Record<string, unknown>[] {
  return clips.map((o) => ({
    id: o.id,
    filePath: o.filePath,
    timelineStartMs: o.timelineStartMs,
    durationMs: o.durationMs,
    sourceOffsetMs: o.sourceOffsetMs,
    x: o.x,
    y: o.y,
    width: o.width,
    height: o.height,
    opacity: o.opacity ?? 1,
    zIndex: o.zIndex,
    volume: o.volume ?? 1,
    muteMain: o.muteMain,
    effectIn: o.effectIn,
    effectOut: o.effectOut,
    effectDurMs: o.effectDurMs,
  }));
}

/** Only tracks that have a path are rendered. */
export function audioTracksForRender(tracks: AudioTrack[]): Record<string, unknown>[] {
  return tracks
    .filter((t) => t.path.trim() !== '')
    .map((t) => ({
      id: t.id,
      path: t.path,
      volume: t.volume,
      fileOffsetMs: t.fileOffsetMs,
      timelineStartMs: t.timelineStartMs,
      durationMs: t.durationMs,
    }));
}
