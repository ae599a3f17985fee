// Layouts of a cut over time: entries {atMs, layout, x?, x2?} relative to the cut's start, each
// holding until the next; none (or follow throughout) renders the focus crop as before.

export type LayoutName = 'follow' | 'split' | 'fit';
export const LAYOUT_NAMES: readonly LayoutName[] = ['follow', 'split', 'fit'];

export interface LayoutEntry {
  atMs: number;
  layout: LayoutName;
  /** Split only: the upper and lower crops, fractions of the horizontal room (like a keyframe's x). */
  x?: number;
  x2?: number;
}

export interface LayoutSegment {
  startMs: number;
  endMs: number;
  layout: LayoutName;
  x: number;
  x2: number;
}

/** Split crops when none were chosen: the left and the right of the frame. */
const DEFAULT_X = 0.25;
const DEFAULT_X2 = 0.75;

function isObj(v: unknown): v is Record<string, unknown> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function fraction(v: unknown): number | undefined {
  return typeof v === 'number' && Number.isFinite(v) && v >= 0 && v <= 1 ? v : undefined;
}

/** A stored or proposed entry; null for an unknown layout, a bad time or a fraction outside 0..1. */
export function readLayout(e: unknown): LayoutEntry | null {
  if (!isObj(e) || typeof e.atMs !== 'number' || !Number.isFinite(e.atMs) || e.atMs < 0) return null;
  if (typeof e.layout !== 'string' || !LAYOUT_NAMES.includes(e.layout as LayoutName)) return null;
  const out: LayoutEntry = { atMs: Math.round(e.atMs), layout: e.layout as LayoutName };
  for (const key of ['x', 'x2'] as const) {
    if (e[key] === undefined) continue;
    const f = fraction(e[key]);
    if (f === undefined) return null;
    out[key] = f;
  }
  return out;
}

/** Sorted by time inside [0, durMs); of entries at one time the last wins. */
export function normalizeLayouts(list: readonly LayoutEntry[], durMs: number): LayoutEntry[] {
  const byTime = new Map<number, LayoutEntry>();
  for (const e of list) {
    if (!(e.atMs >= 0 && e.atMs < durMs)) continue;
    byTime.set(Math.round(e.atMs), { ...e, atMs: Math.round(e.atMs) });
  }
  return [...byTime.values()].sort((a, b) => a.atMs - b.atMs);
}

/** The segments the lane shows, covering [0, durMs): follow before the first entry. */
export function layoutSegments(list: readonly LayoutEntry[], durMs: number): LayoutSegment[] {
  if (durMs <= 0) return [];
  const sorted = normalizeLayouts(list, durMs);
  if (!sorted.length || sorted[0].atMs > 0) sorted.unshift({ atMs: 0, layout: 'follow' });
  return sorted.map((e, i) => ({
    startMs: e.atMs,
    endMs: i + 1 < sorted.length ? sorted[i + 1].atMs : durMs,
    layout: e.layout,
    x: e.x ?? DEFAULT_X,
    x2: e.x2 ?? DEFAULT_X2,
  }));
}

/** The segment playing at a position. */
export function layoutAt(list: readonly LayoutEntry[], posMs: number, durMs: number): LayoutSegment | undefined {
  const segs = layoutSegments(list, durMs);
  return segs.find((s) => posMs >= s.startMs && posMs < s.endMs) ?? segs[segs.length - 1];
}

function entriesOf(segs: readonly LayoutSegment[]): LayoutEntry[] {
  return segs.map((s) =>
    s.layout === 'split' ? { atMs: s.startMs, layout: s.layout, x: s.x, x2: s.x2 } : { atMs: s.startMs, layout: s.layout },
  );
}

/** The segment that starts at startMs takes the layout (a split keeps its crops). */
export function setSegmentLayout(list: readonly LayoutEntry[], startMs: number, layout: LayoutName, durMs: number): LayoutEntry[] {
  return entriesOf(layoutSegments(list, durMs).map((s) => (s.startMs === startMs ? { ...s, layout } : s)));
}

/** A change at the playhead: the segment under it is cut in two, both halves keeping its layout. */
export function addLayoutChange(list: readonly LayoutEntry[], atMs: number, durMs: number): LayoutEntry[] {
  const at = Math.round(atMs);
  const segs = layoutSegments(list, durMs);
  const under = segs.find((s) => at > s.startMs && at < s.endMs);
  if (!under) return entriesOf(segs);
  return entriesOf([...segs, { ...under, startMs: at }].sort((a, b) => a.startMs - b.startMs));
}

/** Moves a split segment's crops (fractions, clamped to 0..1). */
export function setSplitCrops(list: readonly LayoutEntry[], startMs: number, x: number, x2: number, durMs: number): LayoutEntry[] {
  const clamp = (v: number) => Math.min(1, Math.max(0, v));
  return entriesOf(layoutSegments(list, durMs).map((s) => (s.startMs === startMs ? { ...s, x: clamp(x), x2: clamp(x2) } : s)));
}

/** What the render receives: nothing when the cut follows throughout, so it renders as before. */
export function layoutsForRender(list: readonly LayoutEntry[] | undefined, durMs: number): LayoutEntry[] | undefined {
  if (!list?.length) return undefined;
  const segs = layoutSegments(list, durMs);
  if (segs.every((s) => s.layout === 'follow')) return undefined;
  return entriesOf(segs);
}
