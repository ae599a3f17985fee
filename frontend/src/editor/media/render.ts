// The overlay and track entries a render request carries.
//
// Clips and tracks are placed on the range's timeline in the editor, while the renderer lays them
// on the clip after the removals are cut out; their times are mapped here so the render shows
// them where the preview does.
import { rangeToOutputMs } from './timeline';
import type { AudioTrack, ImageOverlay, Removal, VideoOverlay } from './types';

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

/** A clip lying wholly inside a removal is never seen and is left out. */
export function videoOverlaysForRender(clips: VideoOverlay[], removals: Removal[] = []): Record<string, unknown>[] {
  return clips.flatMap((o) => {
    const start = rangeToOutputMs(o.timelineStartMs, removals);
    const duration = rangeToOutputMs(o.timelineStartMs + o.durationMs, removals) - start;
    return duration > 0 ? [clipEntry(o, start, duration)] : [];
  });
}

function clipEntry(o: VideoOverlay, timelineStartMs: number, durationMs: number): Record<string, unknown> {
  return {
    id: o.id,
    filePath: o.filePath,
    timelineStartMs,
    durationMs,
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
  };
}

/** Only tracks that have a path are rendered. A track keeps its length: it plays on through a
 *  removal, as it does in the preview. */
export function audioTracksForRender(tracks: AudioTrack[], removals: Removal[] = []): Record<string, unknown>[] {
  return tracks
    .filter((t) => t.path.trim() !== '')
    .map((t) => ({
      id: t.id,
      path: t.path,
      volume: t.volume,
      fileOffsetMs: t.fileOffsetMs,
      timelineStartMs: rangeToOutputMs(t.timelineStartMs, removals),
      durationMs: t.durationMs,
    }));
}
