// Keys on a timeline handle (a removal's edge or body, a focus keyframe): arrows nudge it, Shift
// or the Page keys nudge it further, Home and End send it as far as it may go, Delete asks to
// remove it. The moves reuse the pointer's limits, so a key can do nothing a drag could not.
import type { FocusKeyframe, Removal } from '@/lib/cutEditorState';
import { dragRemoval, type RemovalHandle } from './removals';

export const SMALL_STEP_MS = 100;
export const LARGE_STEP_MS = 1000;

export type HandleKey = { kind: 'nudge'; deltaMs: number } | { kind: 'delete' };

interface KeyLike {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** What a key press asks of a handle; null for keys a handle leaves alone (Tab, R, digits, shortcuts). */
export function handleKeyOf(e: KeyLike): HandleKey | null {
  if (e.ctrlKey || e.metaKey || e.altKey) return null;
  const step = e.shiftKey ? LARGE_STEP_MS : SMALL_STEP_MS;
  const delta: Record<string, number> = {
    ArrowRight: step,
    ArrowUp: step,
    ArrowLeft: -step,
    ArrowDown: -step,
    PageUp: LARGE_STEP_MS,
    PageDown: -LARGE_STEP_MS,
    Home: -Infinity,
    End: Infinity,
  };
  if (e.key in delta) return { kind: 'nudge', deltaMs: delta[e.key] };
  if (e.key === 'Delete' || e.key === 'Backspace') return { kind: 'delete' };
  return null;
}

/** Removal `index` of a sorted list with one handle moved by `deltaMs`, inside the drag's limits. */
export function nudgeRemoval(list: readonly Removal[], index: number, handle: RemovalHandle, deltaMs: number, durMs: number): Removal[] {
  const r = list[index];
  if (!r) return [...list];
  const from = handle === 'end' ? r.endMs : r.startMs;
  return dragRemoval(list, index, handle, from + deltaMs, durMs);
}

/**
 * Keyframe `index` of a sorted list moved by `deltaMs`, within 0..`durMs` and between its
 * neighbours (it may reach their time, not pass it), so the list stays sorted and the focused
 * diamond stays the same keyframe.
 */
export function nudgeKeyframe(list: readonly FocusKeyframe[], index: number, deltaMs: number, durMs: number): FocusKeyframe[] {
  const k = list[index];
  if (!k) return [...list];
  const lo = Math.max(0, index > 0 ? list[index - 1].atMs : 0);
  const hi = Math.min(durMs, index < list.length - 1 ? list[index + 1].atMs : durMs);
  const atMs = Math.round(Math.min(hi, Math.max(lo, k.atMs + deltaMs)));
  return list.map((x, i) => (i === index ? { ...x, atMs } : x));
}
