// The editor's overlay and audio records, with the field names they are stored and rendered under.

import { OVERLAY_EFFECTS, type OverlayEffect, type AudioTrack, type ImageOverlay, type VideoOverlay, type Removal } from '@/lib/cutEditorState';

export { OVERLAY_EFFECTS };
export type { OverlayEffect, AudioTrack, ImageOverlay, VideoOverlay, Removal };

export function isOverlayEffect(value: unknown): value is OverlayEffect {
  return typeof value === 'string' && (OVERLAY_EFFECTS as readonly string[]).includes(value);
}

export interface MediaLists {
  imageOverlays: ImageOverlay[];
  videoOverlays: VideoOverlay[];
  audioTracks: AudioTrack[];
}

/** A rectangle in fractions of the crop window. */
export interface Rect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export type ResizeHandle = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';

export type MediaSelection =
  | { kind: 'image'; id: string }
  | { kind: 'clip'; id: string }
  | { kind: 'track'; id: string }
  | null;
