import { describe, expect, it } from 'vitest';
import { frameToCanvas, highlightBox, parseCaptionLayout, sampleLooks, wordsAt, type CaptionLayout, type CaptionMode } from './wordCaptions';

const word = (text: string, x: number, activeFromMs: number, activeToMs: number) => ({
  text, x, baseline: 1740, width: 100, activeFromMs, activeToMs, popX: x - 10, popSize: 90,
});

const layout = (mode: CaptionMode): CaptionLayout => ({
  mode,
  frameWidth: 1080,
  frameHeight: 1920,
  screens: [
    { startMs: 0, endMs: 3000, fontSize: 72, ascent: 67, descent: 17, lines: [], words: [word('one', 300, 0, 1000), word('two', 450, 1000, 2000), word('three', 600, 2000, 3000)] },
  ],
});

const looks = (mode: CaptionMode, t: number) => wordsAt(layout(mode), t).map((w) => w.look);

describe('wordsAt', () => {
  it.each([
    ['highlight', 500, ['lit', 'base', 'base']],
    ['highlight', 1000, ['base', 'lit', 'base']],
    ['highlight', 2999, ['base', 'base', 'lit']],
    ['karaoke', 1500, ['lit', 'lit', 'base']],
    ['karaoke', 2500, ['lit', 'lit', 'lit']],
    ['pop', 1100, ['base', 'popped', 'base']],
    ['pop', 1150, ['base', 'lit', 'base']],
  ] as const)('%s at %i ms', (mode, t, want) => {
    expect(looks(mode, t)).toEqual(want);
  });

  it('shows nothing outside the screens (the end is excluded, as in the render)', () => {
    expect(wordsAt(layout('highlight'), 3000)).toEqual([]);
    expect(wordsAt(layout('highlight'), -1)).toEqual([]);
  });
});

describe('highlightBox', () => {
  const screen = { ...layout('highlight').screens[0], boxRadius: 26 };
  const boxed = { ...word('two', 450, 1000, 2000), box: { x: 440, y: 1663, w: 120, h: 104 }, popBox: { x: 420, y: 1650, w: 160, h: 40 } };
  it.each([
    ['base', boxed, null],
    ['lit', boxed, { x: 440, y: 1663, w: 120, h: 104, r: 26 }],
    // The radius never passes half the box's side.
    ['popped', boxed, { x: 420, y: 1650, w: 160, h: 40, r: 20 }],
    ['lit', word('two', 450, 1000, 2000), null],
  ] as const)('%s word', (look, w, want) => {
    expect(highlightBox(screen, w, look)).toEqual(want);
  });
});

describe('frameToCanvas', () => {
  it('maps frame pixels into the crop window', () => {
    const m = frameToCanvas({ frameWidth: 1080, frameHeight: 1920 }, { left: 100, top: 0, width: 270, height: 480 });
    expect(m.x(540)).toBe(235);
    expect(m.y(1920)).toBe(480);
    expect(m.k).toBe(0.25);
  });
});

describe('parseCaptionLayout', () => {
  it.each([null, 'x', { mode: 'wobble', screens: [] }, { mode: 'pop' }])('reads %j as an empty classic layout', (raw) => {
    expect(parseCaptionLayout(raw)).toEqual({ mode: 'classic', frameWidth: 1080, frameHeight: 1920, screens: [] });
  });
});

describe('sampleLooks', () => {
  it.each([
    ['highlight', 1, 3, ['base', 'lit', 'base', 'base'], [true, true, true, true]],
    ['karaoke', 2, 3, ['lit', 'lit', 'lit', 'base'], [true, true, true, true]],
    ['pop', 2, 2, ['base', 'base', 'popped', 'base'], [false, false, true, true]],
    ['pop', 0, 1, ['popped', 'base', 'base', 'base'], [true, false, false, false]],
  ] as const)('%s step %i, %i on screen', (mode, step, per, wantLooks, wantShown) => {
    const s = sampleLooks(mode, step, per);
    expect(s.map((x) => x.look)).toEqual(wantLooks);
    expect(s.map((x) => x.shown)).toEqual(wantShown);
  });
});
