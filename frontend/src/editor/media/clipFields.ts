// The selected clip's number fields: each typed value is clamped to its limits before it is stored.
import { isOverlayEffect, type VideoOverlay } from './types';

export type ClipField =
  | 'timelineStartMs'
  | 'sourceOffsetMs'
  | 'durationMs'
  | 'volume'
  | 'opacity'
  | 'zIndex'
  | 'xPercent'
  | 'yPercent'
  | 'widthPercent'
  | 'heightPercent'
  | 'effectDurMs';

export interface FieldLimits {
  min: number;
  max: number;
  step: number;
}

/** The clip file's length in whole ms; null while unknown. */
export function clipFileMs(clip: VideoOverlay): number | null {
  return clip.fileDurationSec && clip.fileDurationSec > 0 ? Math.floor(clip.fileDurationSec * 1000 + 1e-6) : null;
}

export function clipFieldLimits(clip: VideoOverlay, field: ClipField, rangeMs: number): FieldLimits {
  const fileMs = clipFileMs(clip);
  switch (field) {
    case 'timelineStartMs':
      return { min: 0, max: Math.max(0, rangeMs - clip.durationMs), step: 100 };
    case 'sourceOffsetMs':
      return { min: 0, max: Math.max(0, (fileMs ?? clip.sourceOffsetMs + clip.durationMs) - clip.durationMs), step: 100 };
    case 'durationMs': {
      const byFile = fileMs === null ? Infinity : fileMs - clip.sourceOffsetMs;
      return { min: 100, max: Math.max(100, Math.min(byFile, 4 * rangeMs)), step: 100 };
    }
    case 'volume':
    case 'opacity':
      return { min: 0, max: 1, step: 0.01 };
    case 'zIndex':
      return { min: 0, max: 99, step: 1 };
    case 'xPercent':
    case 'yPercent':
      return { min: 0, max: 100, step: 1 };
    case 'widthPercent':
    case 'heightPercent':
      return { min: 5, max: 100, step: 1 };
    case 'effectDurMs':
      return { min: 50, max: 2000, step: 50 };
  }
}

/** The value the field shows for the clip. */
export function clipFieldValue(clip: VideoOverlay, field: ClipField): number {
  switch (field) {
    case 'xPercent':
      return Math.round(clip.x * 100);
    case 'yPercent':
      return Math.round(clip.y * 100);
    case 'widthPercent':
      return Math.round(clip.width * 100);
    case 'heightPercent':
      return Math.round(clip.height * 100);
    default:
      return clip[field];
  }
}

/** The clip with a typed value applied, clamped to the field's limits; a value that is not a
 *  number leaves the clip unchanged. */
export function applyClipField(clip: VideoOverlay, field: ClipField, typed: number, rangeMs: number): VideoOverlay {
  if (!Number.isFinite(typed)) return clip;
  const { min, max } = clipFieldLimits(clip, field, rangeMs);
  let v = Math.min(Math.max(typed, min), max);
  if (field !== 'volume' && field !== 'opacity') v = Math.round(v);
  switch (field) {
    case 'xPercent':
      return { ...clip, x: v / 100 };
    case 'yPercent':
      return { ...clip, y: v / 100 };
    case 'widthPercent':
      return { ...clip, width: v / 100 };
    case 'heightPercent':
      return { ...clip, height: v / 100 };
    default:
      return { ...clip, [field]: v };
  }
}

export function applyClipEffect(clip: VideoOverlay, which: 'effectIn' | 'effectOut', value: string): VideoOverlay {
  return isOverlayEffect(value) ? { ...clip, [which]: value } : clip;
}
