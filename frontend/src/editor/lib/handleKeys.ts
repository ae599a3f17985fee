// Keys on a timeline handle (a removal's edge or body, a focus keyframe, a caption block, a media
// lane block): arrows nudge it, Shift or the Page keys nudge it further, Home and End send it as
// far as it may go, Delete asks to remove it, Enter opens it. The moves reuse the pointer's limits,
// so a key can do nothing a drag could not.
import type { CaptionBlock, FocusKeyframe, Removal } from '@/lib/cutEditorState';
import { dragRemoval, type RemovalHandle } from './removals';
import { dragBlockEnd, dragBlockMove, dragBlockStart } from './captions';

export const SMALL_STEP_MS = 100;
export const LARGE_STEP_MS = 1000;

export type HandleKey = { kind: 'nudge'; deltaMs: number } | { kind: 'delete' } | { kind: 'open' };

/** The part of a timeline item a handle moves: one edge, or the whole item. */
export type ItemHandle = RemovalHandle;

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
  if (e.key === 'Enter') return { kind: 'open' };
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

/**
 * Caption block `index` of a list sorted by start with one handle moved by `deltaMs` on an output
 * timeline of `outputDurMs`, within the drag's limits. A moved block may pass its neighbours as a
 * dragged one may: the list comes back sorted, with the block's new index.
 */
export function nudgeCaptionBlock(
  list: readonly CaptionBlock[], index: number, handle: ItemHandle, deltaMs: number, outputDurMs: number,
): { blocks: CaptionBlock[]; index: number } {
  const b = list[index];
  if (!b) return { blocks: [...list], index };
  let moved: CaptionBlock;
  if (handle === 'start') moved = dragBlockStart(b, b.startMs + deltaMs);
  else if (handle === 'end') moved = dragBlockEnd(b, b.endMs + deltaMs, outputDurMs);
  else moved = dragBlockMove(b, b.startMs + deltaMs, outputDurMs);
  const blocks = list.map((x, i) => (i === index ? moved : x)).sort((x, y) => x.startMs - y.startMs);
  return { blocks, index: blocks.indexOf(moved) };
}

/**
 * The travel a key gives a media lane block's handle, whose block spans `span` on a lane of
 * `laneMs`: a step as it is; Home and End as the travel that brings the handle (for a move, the
 * block's near edge) to the lane's start or end, since some lane rules have no limit of their own.
 */
export function laneTravel(deltaMs: number, handle: ItemHandle, span: { startMs: number; endMs: number }, laneMs: number): number {
  if (deltaMs === -Infinity) return -(handle === 'end' ? span.endMs : span.startMs);
  if (deltaMs === Infinity) return laneMs - (handle === 'start' ? span.startMs : span.endMs);
  return deltaMs;
}
