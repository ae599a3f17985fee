// Auto-frame: focus keyframes proposed by the back end from the faces in a cut. Pure state of the
// editor's action, the reading of a proposal, and the workspace setting "Auto-frame new cuts".
import type { FocusProposal, StartCutJobInput } from '@/bridge/types';
import type { FocusKeyframe } from '@/lib/cutEditorState';
import { storageGet, storageSet } from '@/lib/utils';

export type { FocusProposal };

/**
 * Keyframes of a proposal as the editor keeps them: sorted, times rounded and inside
 * [0, durMs], x inside [0, 1], transitions other than "ease" read as "snap". Entries that are
 * not numbers are dropped.
 */
export function proposalKeyframes(p: FocusProposal | null | undefined, durMs: number): FocusKeyframe[] {
  const list = Array.isArray(p?.keyframes) ? p.keyframes : [];
  return list
    .filter((k) => Number.isFinite(k?.atMs) && Number.isFinite(k?.x))
    .map((k) => ({
      atMs: Math.min(Math.max(0, Math.round(k.atMs)), Math.max(0, Math.round(durMs))),
      x: Math.min(1, Math.max(0, k.x)),
      transition: k.transition === 'ease' ? ('ease' as const) : ('snap' as const),
    }))
    .sort((a, b) => a.atMs - b.atMs);
}

export type AutoFrameState =
  | { status: 'idle' }
  | { status: 'confirming' }
  | { status: 'running'; progress: number }
  | { status: 'done'; keyframes: number; faces: number }
  | { status: 'error'; error: string };

export type AutoFrameAction =
  | { type: 'request'; existing: number }
  | { type: 'confirm' }
  | { type: 'dismiss' }
  | { type: 'progress'; progress: number }
  | { type: 'finished'; keyframes: number; faces: number }
  | { type: 'failed'; error: string }
  | { type: 'cancelled' };

/**
 * Existing keyframes are replaced only after a confirmation; progress only moves forward while
 * running; a cancellation goes back to idle without a message.
 */
export function autoFrameReducer(state: AutoFrameState, action: AutoFrameAction): AutoFrameState {
  switch (action.type) {
    case 'request':
      if (state.status === 'running') return state;
      return action.existing > 0 ? { status: 'confirming' } : { status: 'running', progress: 0 };
    case 'confirm':
      return state.status === 'confirming' ? { status: 'running', progress: 0 } : state;
    case 'dismiss':
      return state.status === 'running' ? state : { status: 'idle' };
    case 'progress':
      if (state.status !== 'running') return state;
      return { status: 'running', progress: Math.max(state.progress, Math.min(100, Math.max(0, Math.round(action.progress)))) };
    case 'finished':
      return state.status === 'running' ? { status: 'done', keyframes: action.keyframes, faces: action.faces } : state;
    case 'failed':
      return state.status === 'running' ? { status: 'error', error: action.error } : state;
    case 'cancelled':
      return state.status === 'running' ? { status: 'idle' } : state;
  }
}

/** The back end ends a cancelled proposal with this text. */
export function isCancelledProposal(error: string): boolean {
  return error.trim() === 'cancelled';
}

const SETTING_KEY = 'brisklet.autoFrameNewCuts';

/** "Auto-frame new cuts": on unless the user turned it off. */
export function readAutoFrameNewCuts(read: (key: string) => string | null = storageGet): boolean {
  return read(SETTING_KEY) !== 'off';
}

export function writeAutoFrameNewCuts(on: boolean, write: (key: string, value: string) => void = storageSet): void {
  write(SETTING_KEY, on ? 'on' : 'off');
}

/** A card render proposes keyframes first when the setting is on and the cut has none of its own. */
export function shouldAutoFrame(settingOn: boolean, stored: readonly FocusKeyframe[] | null | undefined): boolean {
  return settingOn && (stored?.length ?? 0) === 0;
}

/** The job input with the proposed keyframes on its range `index` (other ranges untouched). */
export function withProposedKeyframes(input: StartCutJobInput, keyframes: readonly FocusKeyframe[], index = 0): StartCutJobInput {
  if (keyframes.length === 0 || index < 0 || index >= input.ranges.length) return input;
  const focusKeyframes = keyframes.map((k) => ({ atMs: Math.round(k.atMs), x: k.x, transition: k.transition === 'ease' ? 'ease' : 'snap' }));
  return { ...input, ranges: input.ranges.map((r, i) => (i === index ? { ...r, focusKeyframes } : r)) };
}

const framedKey = (historyId: string) => `brisklet.autoFramed:${historyId}`;

/** Row keys of this transcription whose last card render used proposed keyframes. */
export function readAutoFramedRows(historyId: string, read: (key: string) => string | null = storageGet): Set<string> {
  try {
    const list: unknown = JSON.parse(read(framedKey(historyId)) ?? '[]');
    return new Set(Array.isArray(list) ? list.filter((k): k is string => typeof k === 'string') : []);
  } catch {
    // A damaged entry only costs the badges.
    return new Set();
  }
}

export function writeAutoFramedRows(historyId: string, rows: ReadonlySet<string>, write: (key: string, value: string) => void = storageSet): void {
  write(framedKey(historyId), JSON.stringify([...rows]));
}

const focusKey = (historyId: string) => `brisklet.autoFramedFocus:${historyId}`;

/** The first keyframe's x of a list (the one in force at the clip's start); undefined when empty. */
export function firstFocusX(keyframes: readonly Pick<FocusKeyframe, 'atMs' | 'x'>[] | null | undefined): number | undefined {
  if (!keyframes || keyframes.length === 0) return undefined;
  const first = keyframes.reduce((a, b) => (b.atMs < a.atMs ? b : a));
  return Number.isFinite(first.x) ? Math.min(1, Math.max(0, first.x)) : undefined;
}

/** Row key → the focus x at the start of its last auto-framed card render, for the card's picture. */
export function readAutoFramedFocus(historyId: string, read: (key: string) => string | null = storageGet): Map<string, number> {
  try {
    const rec: unknown = JSON.parse(read(focusKey(historyId)) ?? '{}');
    if (!rec || typeof rec !== 'object' || Array.isArray(rec)) return new Map();
    return new Map(Object.entries(rec).filter((e): e is [string, number] => typeof e[1] === 'number' && e[1] >= 0 && e[1] <= 1));
  } catch {
    // A damaged entry only costs the framed pictures: the cards show centre crops.
    return new Map();
  }
}

export function writeAutoFramedFocus(historyId: string, focus: ReadonlyMap<string, number>, write: (key: string, value: string) => void = storageSet): void {
  write(focusKey(historyId), JSON.stringify(Object.fromEntries(focus)));
}

/**
 * CSS object-position of a 9:16 card picture cut from a wider frame so that it shows the crop the
 * render makes: the crop's left edge is x × (frame − crop), which is what a horizontal percentage
 * of object-position means. Centred without a focus.
 */
export function cardObjectPosition(x: number | undefined): string {
  if (x === undefined || !Number.isFinite(x)) return '50% 50%';
  return `${Math.round(Math.min(1, Math.max(0, x)) * 1000) / 10}% 50%`;
}
