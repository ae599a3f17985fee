import { describe, expect, it } from 'vitest';
import { ACTION_TOAST_MS, PLAIN_TOAST_MS, countdownLeft, holdCountdown, releaseCountdown, startCountdown, toastLifetimeMs, type Countdown } from './toasts';

describe('notice countdown', () => {
  it('gives notices with a button the longer time', () => {
    expect(toastLifetimeMs(false)).toBe(PLAIN_TOAST_MS);
    expect(toastLifetimeMs(true)).toBe(ACTION_TOAST_MS);
    expect(ACTION_TOAST_MS).toBeGreaterThan(PLAIN_TOAST_MS);
  });

  // Each step: [what happens, at ms, expected time left at that moment]
  const steps: [string, 'hold' | 'release' | 'look', number, number][] = [
    ['runs down', 'look', 3_000, 9_000],
    ['hover holds it', 'hold', 4_000, 8_000],
    ['it stays held however long the pointer rests', 'look', 60_000, 8_000],
    ['a second hold changes nothing', 'hold', 61_000, 8_000],
    ['leaving runs it on from where it was', 'release', 70_000, 8_000],
    ['a second release does not restart it', 'release', 75_000, 3_000],
    ['never below zero', 'look', 90_000, 0],
  ];
  it('holds while the user is on it and runs on from there', () => {
    let c: Countdown = startCountdown(12_000, 0);
    for (const [what, op, now, left] of steps) {
      if (op === 'hold') c = holdCountdown(c, now);
      if (op === 'release') c = releaseCountdown(c, now);
      expect(countdownLeft(c, now), what).toBe(left);
    }
  });

  it('a notice released near its end gets a short grace, not an instant close', () => {
    const held = holdCountdown(startCountdown(5_000, 0), 4_900);
    expect(countdownLeft(releaseCountdown(held, 10_000, 2_000), 10_000)).toBe(2_000);
    expect(countdownLeft(releaseCountdown(holdCountdown(startCountdown(5_000, 0), 1_000), 10_000, 2_000), 10_000)).toBe(4_000);
  });
});
