// Per-row state of the cut editor, its defaults, and its record in local storage (version 2).
// Caption blocks are kept in memory only; everything else survives a reload.
import { DEFAULT_CAPTION_STYLE, normalizeCaptionStyle, type CaptionStyle } from '@/editor/lib/captionStyle';
import { type LayoutEntry, readLayout } from '@/lib/layouts';

export type RemovalReason = 'pause' | 'filler' | 'repeat';
export const REMOVAL_REASONS: readonly RemovalReason[] = ['pause', 'filler', 'repeat'];

export interface Removal {
  startMs: number;
  endMs: number;
  /** Why Tighten proposed it; absent for removals made by hand. */
  reason?: RemovalReason;
}

export type FocusTransition = 'ease' | 'snap';

export interface FocusKeyframe {
  atMs: number;
  x: number;
  transition?: FocusTransition;
}

export interface CaptionBlock {
  startMs: number;
  endMs: number;
  text: string;
}

export interface AudioTrack {
  id: string;
  path: string;
  volume: number;
  fileOffsetMs: number;
  timelineStartMs: number;
  durationMs: number;
  fileDurationSec?: number;
}

export const OVERLAY_EFFECTS = [
  'none', 'fade', 'slide_left', 'slide_right', 'slide_top', 'slide_bottom', 'zoom_in', 'zoom_out', 'scale_fade',
] as const;
export type OverlayEffect = (typeof OVERLAY_EFFECTS)[number];

export interface ImageOverlay {
  id: string;
  filePath: string;
  x: number;
  y: number;
  width: number;
  height: number;
  startMs: number;
  durationMs: number;
  effectIn: OverlayEffect;
  effectOut: OverlayEffect;
  zIndex: number;
  opacity: number;
}

export interface VideoOverlay {
  id: string;
  filePath: string;
  timelineStartMs: number;
  durationMs: number;
  sourceOffsetMs: number;
  x: number;
  y: number;
  width: number;
  height: number;
  opacity: number;
  zIndex: number;
  volume: number;
  muteMain: boolean;
  effectIn: OverlayEffect;
  effectOut: OverlayEffect;
  effectDurMs: number;
  fileDurationSec?: number;
  mode?: string;
}

export interface CutEditorState {
  removals: Removal[];
  focusKeyframes: FocusKeyframe[];
  audioTracks: AudioTrack[];
  subtitleStyle: CaptionStyle;
  /** Caption blocks edited in the editor; in memory only, never stored. */
  subtitleCues: CaptionBlock[];
  /** Revision of the transcript the caption blocks were built from; in memory only. */
  subtitleCuesRevision?: string;
  /** The user changed the caption blocks by hand; in memory only. */
  subtitleCuesEdited?: boolean;
  /** Playback position as a fraction 0..1 of the range. */
  playProgress: number;
  mirrorHorizontal: boolean;
  imageOverlays: ImageOverlay[];
  videoOverlays: VideoOverlay[];
  /** The picture's layouts over time; absent or empty: follow throughout. */
  layouts?: LayoutEntry[];
}

export const CUT_EDITOR_STATE_VERSION = 2;
const KEY_PREFIX = 'brisklet:preview-state';

export function cutEditorStateKey(historyId: string, rowKey: string): string {
  return `${KEY_PREFIX}:${historyId}:${rowKey}`;
}

/** State of a row never opened: empty lists, the given caption style (the user's default),
 *  position 0, the row's mirror flag. */
export function defaultCutEditorState(mirrorHorizontal = false, subtitleStyle: CaptionStyle = DEFAULT_CAPTION_STYLE): CutEditorState {
  return {
    removals: [],
    focusKeyframes: [],
    audioTracks: [],
    subtitleStyle: { ...subtitleStyle },
    subtitleCues: [],
    playProgress: 0,
    mirrorHorizontal,
    imageOverlays: [],
    videoOverlays: [],
  };
}

type Obj = Record<string, unknown>;
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v);
const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isStr = (v: unknown): v is string => typeof v === 'string';
const num = (v: unknown, dflt: number) => (isNum(v) ? v : dflt);
const clamp01 = (v: unknown, dflt: number) => (isNum(v) ? Math.min(1, Math.max(0, v)) : dflt);
const effect = (v: unknown, dflt: OverlayEffect): OverlayEffect =>
  isStr(v) && (OVERLAY_EFFECTS as readonly string[]).includes(v) ? (v as OverlayEffect) : dflt;
const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

function readRemoval(e: unknown): Removal | null {
  if (!isObj(e) || !isNum(e.startMs) || !isNum(e.endMs)) return null;
  const r: Removal = { startMs: e.startMs, endMs: e.endMs };
  if ((REMOVAL_REASONS as readonly unknown[]).includes(e.reason)) r.reason = e.reason as RemovalReason;
  return r;
}

function readKeyframe(e: unknown): FocusKeyframe | null {
  if (!isObj(e) || !isNum(e.atMs) || !isNum(e.x)) return null;
  const kf: FocusKeyframe = { atMs: e.atMs, x: e.x };
  if (e.transition === 'ease' || e.transition === 'snap') kf.transition = e.transition;
  return kf;
}

function readAudioTrack(e: unknown): AudioTrack | null {
  if (!isObj(e) || !isStr(e.id) || !isStr(e.path)) return null;
  const t: AudioTrack = {
    id: e.id,
    path: e.path,
    volume: num(e.volume, 0.5),
    fileOffsetMs: num(e.fileOffsetMs, 0),
    timelineStartMs: num(e.timelineStartMs, 0),
    durationMs: num(e.durationMs, 0),
  };
  if (isNum(e.fileDurationSec)) t.fileDurationSec = e.fileDurationSec;
  return t;
}

function readImageOverlay(e: unknown): ImageOverlay | null {
  if (!isObj(e) || !isStr(e.id) || !isStr(e.filePath)) return null;
  return {
    id: e.id,
    filePath: e.filePath,
    x: num(e.x, 0),
    y: num(e.y, 0),
    width: num(e.width, 0.4),
    height: num(e.height, 0.4),
    startMs: num(e.startMs, 0),
    durationMs: num(e.durationMs, 3000),
    effectIn: effect(e.effectIn, 'none'),
    effectOut: effect(e.effectOut, 'none'),
    zIndex: num(e.zIndex, 0),
    opacity: clamp01(e.opacity, 1),
  };
}

/** "vov-" and seven random base-36 characters. */
export function generateVideoOverlayId(): string {
  let s = '';
  for (let i = 0; i < 7; i++) s += Math.floor(Math.random() * 36).toString(36);
  return 'vov-' + s;
}

function readVideoOverlay(e: unknown): VideoOverlay | null {
  if (!isObj(e) || !isStr(e.filePath)) return null;
  const paused = e.mode === 'pause';
  const v: VideoOverlay = {
    id: isStr(e.id) && e.id ? e.id : generateVideoOverlayId(),
    filePath: e.filePath,
    timelineStartMs: num(e.timelineStartMs, 0),
    durationMs: num(e.durationMs, 3000),
    sourceOffsetMs: num(e.sourceOffsetMs, 0),
    x: paused ? 0.275 : num(e.x, 0.275),
    y: paused ? 0.4 : num(e.y, 0.4),
    width: paused ? 0.45 : num(e.width, 0.45),
    height: paused ? 0.3 : num(e.height, 0.3),
    opacity: clamp01(e.opacity, 1),
    zIndex: num(e.zIndex, 0),
    volume: clamp01(e.volume, 1),
    muteMain: e.muteMain === true,
    effectIn: effect(e.effectIn, 'fade'),
    effectOut: effect(e.effectOut, 'fade'),
    effectDurMs: num(e.effectDurMs, 400),
  };
  if (isNum(e.fileDurationSec)) v.fileDurationSec = e.fileDurationSec;
  if (isStr(e.mode)) v.mode = e.mode;
  return v;
}

function readEach<T>(v: unknown, read: (e: unknown) => T | null): T[] {
  return list(v).map(read).filter((x): x is T => x !== null);
}

/**
 * Parses a stored record. Text that does not parse, another version, or `removals` that is not
 * a list gives null; otherwise every field is checked and malformed entries are dropped.
 */
export function parseCutEditorRecord(text: string | null | undefined): CutEditorState | null {
  if (!text) return null;
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isObj(raw) || raw.v !== CUT_EDITOR_STATE_VERSION || !Array.isArray(raw.removals)) return null;
  return {
    removals: readEach(raw.removals, readRemoval),
    focusKeyframes: readEach(raw.focusKeyframes, readKeyframe),
    audioTracks: readEach(raw.audioTracks, readAudioTrack),
    subtitleStyle: normalizeCaptionStyle(raw.subtitleStyle),
    subtitleCues: [],
    playProgress: clamp01(raw.playProgress, 0),
    mirrorHorizontal: raw.mirrorHorizontal === true,
    imageOverlays: readEach(raw.imageOverlays, readImageOverlay),
    videoOverlays: readEach(raw.videoOverlays, readVideoOverlay),
    ...(Array.isArray(raw.layouts) && raw.layouts.length ? { layouts: readEach(raw.layouts, readLayout) } : {}),
  };
}

/** The stored record: every field but the caption blocks, with `v` 2. */
export function serializeCutEditorState(state: CutEditorState): string {
  const { subtitleCues: _inMemoryOnly, subtitleCuesRevision: _builtFrom, subtitleCuesEdited: _byHand, ...stored } = state;
  return JSON.stringify({ v: CUT_EDITOR_STATE_VERSION, ...stored });
}

/** Reads a row's stored state; null when absent or unusable. Storage failures count as absent. */
export function readCutEditorState(historyId: string, rowKey: string): CutEditorState | null {
  try {
    return parseCutEditorRecord(localStorage.getItem(cutEditorStateKey(historyId, rowKey)));
  } catch {
    return null;
  }
}

/** Writes a row's state; storage failures (quota, private mode) are ignored. */
export function writeCutEditorState(historyId: string, rowKey: string, state: CutEditorState): void {
  try {
    localStorage.setItem(cutEditorStateKey(historyId, rowKey), serializeCutEditorState(state));
  } catch {
    // ignored: the in-memory state stays authoritative
  }
}

export function removeCutEditorState(historyId: string, rowKey: string): void {
  try {
    localStorage.removeItem(cutEditorStateKey(historyId, rowKey));
  } catch {
    // ignored
  }
}
