// Entry and exit effects of overlays as the preview draws them.
import type { OverlayEffect } from './types';

export interface OverlayVisual {
  opacity: number;
  scale: number;
  /** Shift as a fraction of the overlay's own width (negative: to the left). */
  shiftX: number;
  /** Shift as a fraction of the overlay's own height (negative: upwards). */
  shiftY: number;
}

/** Effect length of an image: the smaller of 400 ms and a third of its duration. */
export function imageEffectMs(durationMs: number): number {
  return Math.max(0, Math.min(400, durationMs / 3));
}

/** Effect length of a clip: the smaller of its effect length (400 when 0) and a third of its duration. */
export function clipEffectMs(effectDurMs: number, durationMs: number): number {
  const own = effectDurMs > 0 ? effectDurMs : 400;
  return Math.max(0, Math.min(own, durationMs / 3));
}

function applyEffect(visual: OverlayVisual, effect: OverlayEffect, p: number, entry: boolean): void {
  switch (effect) {
    case 'fade':
      visual.opacity *= p;
      break;
    case 'zoom_in':
      visual.opacity *= p;
      if (entry) visual.scale = 0.4 + 0.6 * p;
      break;
    case 'zoom_out':
      visual.opacity *= p;
      if (entry) visual.scale = 1.6 - 0.6 * p;
      break;
    case 'scale_fade':
      visual.opacity *= p;
      visual.scale = 0.6 + 0.4 * p;
      break;
    case 'slide_left':
      visual.shiftX = -(1 - p);
      break;
    case 'slide_right':
      visual.shiftX = 1 - p;
      break;
    case 'slide_top':
      visual.shiftY = -(1 - p);
      break;
    case 'slide_bottom':
      visual.shiftY = 1 - p;
      break;
    default:
      break;
  }
}

/**
 * How an overlay looks `elapsedMs` into its span of `durationMs`: the entry effect over the first
 * `effectMs`, the exit effect over the last, its own opacity multiplied in.
 */
export function overlayVisual(
  effectIn: OverlayEffect,
  effectOut: OverlayEffect,
  elapsedMs: number,
  durationMs: number,
  effectMs: number,
  opacity: number,
): OverlayVisual {
  const visual: OverlayVisual = { opacity: 1, scale: 1, shiftX: 0, shiftY: 0 };
  if (effectMs > 0) {
    const remaining = durationMs - elapsedMs;
    if (elapsedMs < effectMs) applyEffect(visual, effectIn, clamp01(elapsedMs / effectMs), true);
    else if (remaining < effectMs) applyEffect(visual, effectOut, clamp01(remaining / effectMs), false);
  }
  visual.opacity *= clamp01(opacity);
  return visual;
}

function clamp01(v: number): number {
  return Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0;
}
