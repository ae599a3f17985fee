import { describe, expect, it } from 'vitest';
import { tickStep, ticksFor } from './ticks';
import { easeInOutCubic, effectLength, effectVisuals } from './effects';

describe('tickStep', () => {
  it.each([
    [3000, 500],
    [6000, 500],
    [6001, 1000],
    [30_000, 5000],
    [90_000, 10_000],
    [180_000, 15_000],
    [1_440_000, 120_000],
    [5_000_000, 120_000],
  ])('%i ms range ticks every %i ms', (dur, step) => {
    expect(tickStep(dur)).toBe(step);
  });
  it('marks every fifth tick as major', () => {
    expect(ticksFor(30_000).filter((t) => t.major).map((t) => t.atMs)).toEqual([0, 25_000]);
  });
});

describe('effect curves', () => {
  it.each([
    [0, 0], [0.25, 0.0625], [0.5, 0.5], [0.75, 0.9375], [1, 1], [-1, 0], [2, 1],
  ])('easing at %d is %d', (p, v) => {
    expect(easeInOutCubic(p)).toBeCloseTo(v, 9);
  });
  it.each([
    [0, 0.05], [0.06, 0.05], [3, 1.5], [4, 2], [60, 2],
  ])('effect length for %d s is %d s', (d, m) => {
    expect(effectLength(d)).toBeCloseTo(m, 9);
  });
  it.each([
    ['fade in at the start is dark', 0, 'fade', 'none', { opacity: 0 }],
    ['fade in half way', 1, 'fade', 'none', { opacity: 0.5 }],
    ['fade out at the end', 30, 'none', 'fade', { opacity: 0 }],
    ['zoom in grows to 1.1 and stays', 1, 'zoom_in', 'none', { scale: 1.05 }],
    ['zoom in after the effect', 10, 'zoom_in', 'none', { scale: 1.1 }],
    ['entry flash peaks half way through its 0.35 s', 0.175, 'flash', 'none', { brightness: 1.45 }],
    ['exit flash over the last 0.35 s', 29.825, 'none', 'flash', { brightness: 1.45 }],
    ['vignette hidden before the end effect', 27, 'none', 'vignette_end', { vignette: 0 }],
    ['vignette fully shown at the end', 30, 'none', 'vignette_end', { vignette: 1 }],
    ['no effects leave the picture alone', 15, 'none', 'none', { opacity: 1, scale: 1, brightness: 1, vignette: 0 }],
  ])('%s', (_n, t, entry, exit, expected) => {
    const v = effectVisuals(t, 30, entry, exit);
    for (const [k, val] of Object.entries(expected)) expect(v[k as keyof typeof v]).toBeCloseTo(val, 6);
  });
});
