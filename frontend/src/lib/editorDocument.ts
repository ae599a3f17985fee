// The cut editor's document — everything an edit can change — and the pure reducer every edit
// goes through. The undo history (undoHistory.ts) keeps snapshots of this document.
import { adjustRange, mergeRemovals } from '@/editor/lib/removals';
import { placeSnapKeyframe } from '@/editor/lib/focus';
import type { CaptionStyle } from '@/editor/lib/captionStyle';
import type { LayoutEntry } from './layouts';
import type { AudioTrack, CaptionBlock, CutEditorState, FocusKeyframe, ImageOverlay, Removal, VideoOverlay } from './cutEditorState';

export interface EditorDocument {
  /** Range bounds in the source, ms. */
  startMs: number;
  endMs: number;
  /** Merged, relative to the range start. */
  removals: Removal[];
  /** Sorted by time, relative to the range start. */
  focusKeyframes: FocusKeyframe[];
  /** The picture's layouts over time, relative to the range start; empty: follow throughout. */
  layouts: LayoutEntry[];
  /** Caption blocks on the output timeline, and the key (captionSourceKey) they were built for. */
  subtitleCues: CaptionBlock[];
  cuesFor: string;
  /** The transcript revision the blocks were built from, and whether the user has edited them. */
  cuesRevision: string;
  cuesEdited: boolean;
  subtitleStyle: CaptionStyle;
  imageOverlays: ImageOverlay[];
  videoOverlays: VideoOverlay[];
  audioTracks: AudioTrack[];
  mirrorHorizontal: boolean;
  /** The transcription's entry and exit effects; set outside the editor. */
  entryEffect: string;
  exitEffect: string;
}

/**
 * What a step is called in the Undo and Redo tooltips: `cut.history.step.<kind>` in both
 * dictionaries. A new kind (a batch of proposals, say) needs its two texts.
 */
export const STEP_KINDS = [
  'changeRange',
  'addRemoval', 'moveRemoval', 'resizeRemoval', 'deleteRemoval', 'changeRemovals',
  'addKeyframe', 'moveKeyframe', 'keyframeTransition', 'deleteKeyframe', 'changeKeyframes',
  'moveCaption', 'resizeCaption', 'editCaption', 'deleteCaption', 'changeCaptions',
  'captionStyle', 'moveCaptions',
  'mirror',
  'addImage', 'moveImage', 'resizeImage', 'retimeImage', 'imageEffect', 'imageOpacity', 'imageStacking', 'changeImage', 'removeImage',
  'addClip', 'moveClip', 'resizeClip', 'retimeClip', 'clipEffect', 'clipOpacity', 'clipStacking', 'clipVolume', 'changeClip', 'removeClip',
  'addTrack', 'moveTrack', 'resizeTrack', 'trackVolume', 'changeTrack', 'removeTrack',
  'tighten', 'autoFrame',
  'changeLayout', 'addLayoutChange', 'moveSplitCrops',
  'changes',
] as const;
export type StepKind = (typeof STEP_KINDS)[number];

/** Edits the user makes; each is one undo step (or part of one, see undoHistory). */
export type EditorEdit =
  | { type: 'setBounds'; startMs: number; endMs: number; videoDurationMs: number | null }
  | { type: 'setRemovals'; removals: readonly Removal[]; step?: StepKind }
  | { type: 'setKeyframes'; keyframes: readonly FocusKeyframe[]; step?: StepKind }
  | { type: 'setLayouts'; layouts: readonly LayoutEntry[]; step?: StepKind }
  | { type: 'dropKeyframe'; atMs: number; x: number }
  | { type: 'setCaptionBlocks'; blocks: readonly CaptionBlock[]; step?: StepKind }
  | { type: 'setCaptionStyle'; patch: Partial<CaptionStyle>; step?: StepKind }
  | { type: 'setMirror'; on: boolean }
  | { type: 'addImage'; overlay: ImageOverlay }
  | { type: 'addClip'; clip: VideoOverlay }
  | { type: 'addTrack'; track: AudioTrack }
  | { type: 'updateImage'; id: string; patch: Partial<ImageOverlay>; step?: StepKind }
  | { type: 'updateClip'; id: string; patch: Partial<VideoOverlay>; step?: StepKind }
  | { type: 'updateTrack'; id: string; patch: Partial<AudioTrack>; step?: StepKind }
  | { type: 'removeImage'; id: string }
  | { type: 'removeClip'; id: string }
  | { type: 'removeTrack'; id: string }
  /** Drops the edited caption blocks so they are built again from the current transcript. */
  | { type: 'rebuildCaptions' }
  /** Several edits as one step (a proposal accepted as a whole), named by `step`. */
  | { type: 'apply'; step: StepKind; edits: readonly EditorEdit[] };

/** Facts the program learns by itself; they change the document without being a step. */
export type EditorFact =
  /** Caption blocks fetched for `forKey`; dropped when the document has moved on to another key. */
  | { type: 'cuesLoaded'; blocks: readonly CaptionBlock[]; forKey: string; revision: string }
  /** A track's file length, found by probing. */
  | { type: 'trackProbed'; id: string; fileDurationSec: number };

export type EditorAction = EditorEdit | EditorFact;

/** The grouping settings the caption blocks depend on. */
export function captionGroupingKey(style: Pick<CaptionStyle, 'wordsPerCue' | 'maxLineChars'>): string {
  return `${style.wordsPerCue}:${style.maxLineChars}`;
}

/** What caption blocks are built from: the range, the removals and the grouping. */
export function captionSourceKey(doc: Pick<EditorDocument, 'startMs' | 'endMs' | 'removals' | 'subtitleStyle'>): string {
  const spans = doc.removals.map((r) => `${r.startMs}-${r.endMs}`).join(',');
  return `${doc.startMs}-${doc.endMs}|${spans}|${captionGroupingKey(doc.subtitleStyle)}`;
}

export interface EditorOpening {
  startMs: number;
  endMs: number;
  state: CutEditorState;
  /** The transcript's current revision. */
  revision: string;
  entryEffect: string;
  exitEffect: string;
}

/**
 * The document an editor opens with. Kept caption blocks count as fitting the kept state, unless
 * the transcript changed since they were built: untouched blocks are then built again, while
 * blocks the user edited stay (the editor says the transcript changed, see transcriptChanged).
 */
export function openEditorDocument(o: EditorOpening): EditorDocument {
  const s = o.state;
  const builtFrom = s.subtitleCuesRevision ?? o.revision;
  const edited = s.subtitleCues.length > 0 && s.subtitleCuesEdited === true;
  const keep = edited || builtFrom === o.revision;
  const doc: EditorDocument = {
    startMs: o.startMs,
    endMs: o.endMs,
    removals: mergeRemovals(s.removals),
    focusKeyframes: sortKeyframes(s.focusKeyframes),
    layouts: s.layouts ?? [],
    subtitleCues: keep ? s.subtitleCues : [],
    cuesFor: '',
    cuesRevision: keep ? builtFrom : o.revision,
    cuesEdited: edited,
    subtitleStyle: s.subtitleStyle,
    imageOverlays: s.imageOverlays,
    videoOverlays: s.videoOverlays,
    audioTracks: s.audioTracks,
    mirrorHorizontal: s.mirrorHorizontal,
    entryEffect: o.entryEffect,
    exitEffect: o.exitEffect,
  };
  if (doc.subtitleCues.length > 0) doc.cuesFor = captionSourceKey(doc);
  return doc;
}

/** The user's own caption blocks were built from an older transcript than the current one. */
export function transcriptChanged(doc: EditorDocument, revision: string): boolean {
  return doc.cuesEdited && doc.subtitleCues.length > 0 && doc.cuesRevision !== revision;
}

/** The row's editor state as the workspace stores it. */
export function editorStateOf(doc: EditorDocument, playProgress: number): CutEditorState {
  return {
    removals: doc.removals,
    focusKeyframes: doc.focusKeyframes,
    ...(doc.layouts.length ? { layouts: doc.layouts } : {}),
    audioTracks: doc.audioTracks,
    subtitleStyle: doc.subtitleStyle,
    subtitleCues: doc.subtitleCues,
    subtitleCuesRevision: doc.cuesRevision,
    subtitleCuesEdited: doc.cuesEdited,
    playProgress,
    mirrorHorizontal: doc.mirrorHorizontal,
    imageOverlays: doc.imageOverlays,
    videoOverlays: doc.videoOverlays,
  };
}

/** Equal lists of plain records (the editor's lists are small). */
const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

function sortKeyframes(list: readonly FocusKeyframe[]): FocusKeyframe[] {
  return [...list].sort((a, b) => a.atMs - b.atMs);
}

/** `item` with `patch` applied, or `item` itself when the patch changes nothing. */
function patched<T extends object>(item: T, patch: Partial<T>): T {
  const keys = Object.keys(patch) as (keyof T)[];
  return keys.some((k) => patch[k] !== item[k]) ? { ...item, ...patch } : item;
}

function patchById<T extends { id: string }>(list: T[], id: string, patch: Partial<T>): T[] {
  let changed = false;
  const next = list.map((x) => {
    if (x.id !== id) return x;
    const y = patched(x, patch);
    changed ||= y !== x;
    return y;
  });
  return changed ? next : list;
}

function withoutId<T extends { id: string }>(list: T[], id: string): T[] {
  const next = list.filter((x) => x.id !== id);
  return next.length === list.length ? list : next;
}

/** Applies an edit or a fact. Returns `doc` itself when nothing changes. */
export function reduceEditorDocument(doc: EditorDocument, a: EditorAction): EditorDocument {
  switch (a.type) {
    case 'setBounds': {
      const out = adjustRange(doc, a.startMs, a.endMs, a.videoDurationMs);
      if (out.startMs === doc.startMs && out.endMs === doc.endMs) return doc;
      return { ...doc, ...out, subtitleCues: [] };
    }
    case 'setRemovals': {
      const removals = mergeRemovals(a.removals);
      return sameJson(removals, doc.removals) ? doc : { ...doc, removals };
    }
    case 'setKeyframes': {
      const focusKeyframes = sortKeyframes(a.keyframes);
      return sameJson(focusKeyframes, doc.focusKeyframes) ? doc : { ...doc, focusKeyframes };
    }
    case 'setLayouts': {
      const layouts = [...a.layouts].sort((x, y) => x.atMs - y.atMs);
      return sameJson(layouts, doc.layouts) ? doc : { ...doc, layouts };
    }
    case 'dropKeyframe':
      return { ...doc, focusKeyframes: placeSnapKeyframe(doc.focusKeyframes, a.atMs, a.x, doc.endMs - doc.startMs) };
    case 'setCaptionBlocks': {
      const subtitleCues = [...a.blocks].sort((x, y) => x.startMs - y.startMs);
      return sameJson(subtitleCues, doc.subtitleCues) ? doc : { ...doc, subtitleCues, cuesEdited: true };
    }
    case 'rebuildCaptions':
      return doc.cuesFor === '' && doc.subtitleCues.length === 0 ? doc : { ...doc, subtitleCues: [], cuesFor: '', cuesEdited: false };
    case 'setCaptionStyle': {
      const style = patched(doc.subtitleStyle, a.patch);
      return style === doc.subtitleStyle ? doc : { ...doc, subtitleStyle: style };
    }
    case 'setMirror':
      return a.on === doc.mirrorHorizontal ? doc : { ...doc, mirrorHorizontal: a.on };
    case 'addImage':
      return { ...doc, imageOverlays: [...doc.imageOverlays, a.overlay] };
    case 'addClip':
      return { ...doc, videoOverlays: [...doc.videoOverlays, a.clip] };
    case 'addTrack':
      return { ...doc, audioTracks: [...doc.audioTracks, a.track] };
    case 'updateImage':
      return withList(doc, 'imageOverlays', patchById(doc.imageOverlays, a.id, a.patch));
    case 'updateClip':
      return withList(doc, 'videoOverlays', patchById(doc.videoOverlays, a.id, a.patch));
    case 'updateTrack':
      return withList(doc, 'audioTracks', patchById(doc.audioTracks, a.id, a.patch));
    case 'removeImage':
      return withList(doc, 'imageOverlays', withoutId(doc.imageOverlays, a.id));
    case 'removeClip':
      return withList(doc, 'videoOverlays', withoutId(doc.videoOverlays, a.id));
    case 'removeTrack':
      return withList(doc, 'audioTracks', withoutId(doc.audioTracks, a.id));
    case 'apply':
      return a.edits.reduce(reduceEditorDocument, doc);
    case 'cuesLoaded':
      if (a.forKey !== captionSourceKey(doc)) return doc;
      return { ...doc, subtitleCues: [...a.blocks], cuesFor: a.forKey, cuesRevision: a.revision, cuesEdited: false };
    case 'trackProbed':
      return withList(doc, 'audioTracks', patchById(doc.audioTracks, a.id, { fileDurationSec: a.fileDurationSec }));
  }
}

function withList<K extends 'imageOverlays' | 'videoOverlays' | 'audioTracks'>(doc: EditorDocument, key: K, list: EditorDocument[K]): EditorDocument {
  return list === doc[key] ? doc : { ...doc, [key]: list };
}

/** The fields of `patch` that differ from `item`. */
function changedFields<T extends object>(item: T | undefined, patch: Partial<T>): Set<string> {
  const keys = Object.keys(patch) as (keyof T)[];
  return new Set(keys.filter((k) => !item || patch[k] !== item[k]).map(String));
}

const some = (fields: Set<string>, names: string[]) => names.some((n) => fields.has(n));

function imageStep(fields: Set<string>): StepKind {
  if (some(fields, ['width', 'height'])) return 'resizeImage';
  if (some(fields, ['x', 'y'])) return 'moveImage';
  if (some(fields, ['startMs', 'durationMs'])) return 'retimeImage';
  if (some(fields, ['effectIn', 'effectOut'])) return 'imageEffect';
  if (fields.has('opacity')) return 'imageOpacity';
  if (fields.has('zIndex')) return 'imageStacking';
  return 'changeImage';
}

function clipStep(fields: Set<string>): StepKind {
  if (some(fields, ['width', 'height'])) return 'resizeClip';
  if (some(fields, ['x', 'y'])) return 'moveClip';
  if (some(fields, ['timelineStartMs', 'durationMs', 'sourceOffsetMs'])) return 'retimeClip';
  if (some(fields, ['effectIn', 'effectOut', 'effectDurMs'])) return 'clipEffect';
  if (fields.has('opacity')) return 'clipOpacity';
  if (fields.has('zIndex')) return 'clipStacking';
  if (some(fields, ['volume', 'muteMain'])) return 'clipVolume';
  return 'changeClip';
}

function trackStep(fields: Set<string>): StepKind {
  if (fields.has('volume')) return 'trackVolume';
  if (fields.has('durationMs')) return 'resizeTrack';
  if (some(fields, ['timelineStartMs', 'fileOffsetMs'])) return 'moveTrack';
  return 'changeTrack';
}

/** The name of the step an edit makes, read against the document before it. */
export function stepOf(before: EditorDocument, e: EditorEdit): StepKind {
  switch (e.type) {
    case 'setBounds':
      return 'changeRange';
    case 'setRemovals':
      return e.step ?? 'changeRemovals';
    case 'setKeyframes':
      return e.step ?? 'changeKeyframes';
    case 'setLayouts':
      return e.step ?? 'changeLayout';
    case 'dropKeyframe':
      return 'addKeyframe';
    case 'setCaptionBlocks':
      return e.step ?? 'changeCaptions';
    case 'rebuildCaptions':
      return 'changeCaptions';
    case 'setCaptionStyle':
      return e.step ?? (e.patch.positionMode === 'custom' && 'customX' in e.patch ? 'moveCaptions' : 'captionStyle');
    case 'setMirror':
      return 'mirror';
    case 'addImage':
    case 'addClip':
    case 'addTrack':
    case 'removeImage':
    case 'removeClip':
    case 'removeTrack':
      return e.type;
    case 'updateImage':
      return e.step ?? imageStep(changedFields(before.imageOverlays.find((x) => x.id === e.id), e.patch));
    case 'updateClip':
      return e.step ?? clipStep(changedFields(before.videoOverlays.find((x) => x.id === e.id), e.patch));
    case 'updateTrack':
      return e.step ?? trackStep(changedFields(before.audioTracks.find((x) => x.id === e.id), e.patch));
    case 'apply':
      return e.step;
  }
}
