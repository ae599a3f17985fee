// The behaviour of a seek bar over a clock: press or drag to seek, arrow keys step, and the
// bar's slider value follows the position without re-rendering its owner.
import { useEffect, useRef, type KeyboardEvent, type PointerEvent } from 'react';
import { formatMinSec } from '@/lib/format';
import type { EditorClock } from './clock';

export interface SeekBarInputs {
  /** Length of the bar, ms. */
  durMs: number;
  clock: EditorClock;
  onSeek(positionMs: number): void;
  /** Draws a position: `fraction` is its place along the bar, 0 to 1. */
  paint?(positionMs: number, fraction: number): void;
  /** Up and Down step too (true unless the screen gives them another job). */
  verticalKeys?: boolean;
  /** Arrow steps; a long source's when not given. */
  steps?: SeekSteps;
}

/** How far the arrow keys move the position, plain and with Shift, in ms. */
export interface SeekSteps {
  step: number;
  shiftStep: number;
}
/** A long source: a second a press, five with Shift. */
export const SOURCE_SEEK_STEPS: SeekSteps = { step: 1000, shiftStep: 5000 };
/** The cut editor: the same steps as its handles' hint (0.1 s, Shift 1 s). */
export const EDITOR_SEEK_STEPS: SeekSteps = { step: 100, shiftStep: 1000 };

/** Where a key sends the position: arrows step by `steps`, Page keys 5 s, Home and End go to the
 *  ends; null for other keys, and for Up and Down unless `vertical`. */
export function seekKeyTarget(key: string, shift: boolean, posMs: number, durMs: number, vertical = true, steps: SeekSteps = SOURCE_SEEK_STEPS): number | null {
  const step = shift ? steps.shiftStep : steps.step;
  const to: Record<string, number> = { ArrowRight: posMs + step, ArrowLeft: posMs - step, PageUp: posMs + 5000, PageDown: posMs - 5000, Home: 0, End: durMs };
  if (vertical) Object.assign(to, { ArrowUp: posMs + step, ArrowDown: posMs - step });
  if (!(key in to)) return null;
  return Math.round(Math.min(durMs, Math.max(0, to[key])));
}

export function useSeekBar(inputs: SeekBarInputs) {
  const { durMs, clock } = inputs;
  const live = useRef(inputs);
  live.current = inputs;
  const barRef = useRef<HTMLDivElement | null>(null);
  const dragging = useRef(false);

  useEffect(() => {
    const onPos = (pos: number) => {
      const fraction = durMs > 0 ? Math.min(1, Math.max(0, pos / durMs)) : 0;
      live.current.paint?.(pos, fraction);
      barRef.current?.setAttribute('aria-valuenow', String(Math.round(pos)));
      barRef.current?.setAttribute('aria-valuetext', formatMinSec(pos));
    };
    onPos(clock.getPositionMs());
    return clock.subscribe(onPos);
  }, [clock, durMs]);

  const seekAt = (clientX: number) => {
    const rect = barRef.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0 || durMs <= 0) return;
    live.current.onSeek(Math.round(Math.min(1, Math.max(0, (clientX - rect.left) / rect.width)) * durMs));
  };

  return {
    ref: barRef,
    role: 'slider' as const,
    tabIndex: 0,
    'aria-valuemin': 0,
    'aria-valuemax': Math.round(durMs),
    onPointerDown(e: PointerEvent<HTMLDivElement>) {
      dragging.current = true;
      e.currentTarget.setPointerCapture(e.pointerId);
      seekAt(e.clientX);
    },
    onPointerMove(e: PointerEvent<HTMLDivElement>) {
      if (dragging.current) seekAt(e.clientX);
    },
    onPointerUp() {
      dragging.current = false;
    },
    onKeyDown(e: KeyboardEvent<HTMLDivElement>) {
      const to = seekKeyTarget(e.key, e.shiftKey, clock.getPositionMs(), durMs, live.current.verticalKeys !== false, live.current.steps);
      if (to === null) return;
      e.preventDefault();
      live.current.onSeek(to);
    },
  };
}
