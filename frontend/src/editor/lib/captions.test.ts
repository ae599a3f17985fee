import { describe, expect, it } from 'vitest';
import { DEFAULT_CAPTION_STYLE, renderableColor, toSaveSubtitleStyleInput } from './captionStyle';
import { translate } from '@/i18n/translate';
import {
  blockAnimation, captionColorLabel, blockIndexAt, captionLayout, captionLines, dragBlockEnd, dragBlockStart, parseCaptionColor,
  shiftBlocksForRender,
} from './captions';

const style = { ...DEFAULT_CAPTION_STYLE };
// A 1920-pixel-high box makes k = 1; the crop window 607.5 px wide starting at 300.
const crop = { left: 300, top: 0, width: 607.5, height: 1920 };

describe('captionLines', () => {
  it.each([
    ['line feed', 'a\nb', ['a', 'b']],
    ['carriage return plus line feed', 'a\r\nb', ['a', 'b']],
    ['carriage return', 'a\rb', ['a', 'b']],
    ['backslash and n written out', 'HELLO\\nWORLD', ['HELLO', 'WORLD']],
    ['one line', 'just one', ['just one']],
  ])('%s', (_n, text, lines) => {
    expect(captionLines(text)).toEqual(lines);
  });
  it('upper-cases when asked', () => {
    expect(captionLines('olá\\nmundo', true)).toEqual(['OLÁ', 'MUNDO']);
  });
});

describe('captionLayout', () => {
  it.each([
    ['bottom, full size', style, 1920, 1, { fontSize: 58, lineHeight: 66, centerX: 603.75, centerY: 1920 - 120 - 33 }],
    ['bottom, two lines', style, 1920, 2, { centerY: 1920 - 120 - 66 }],
    ['top margin', { ...style, verticalPosition: 'top' as const }, 1920, 1, { centerY: 40 + 33 }],
    ['half-size box scales font, spacing and margins', style, 960, 1, { fontSize: 29, lineHeight: 33, centerY: 960 - 60 - 16.5 }],
    [
      'custom position: across the crop window, down the box',
      { ...style, positionMode: 'custom' as const, customX: 0.25, customY: 0.5 },
      1920, 1, { centerX: 300 + 607.5 * 0.25, centerY: 960 },
    ],
  ])('%s', (_n, st, boxH, lines, expected) => {
    expect(captionLayout(st, boxH, crop, lines)).toMatchObject(expected);
  });
  it('zoom starts at half size and slide starts a box height lower', () => {
    expect(captionLayout(style, 1920, crop, 1, { zoom: 0 }).fontSize).toBe(29);
    const still = captionLayout(style, 1920, crop, 1).centerY;
    expect(captionLayout(style, 1920, crop, 1, { slide: 0.5 }).centerY).toBe(still + 960);
  });
});

describe('block lookup and animation', () => {
  const blocks = [{ startMs: 0, endMs: 1000, text: 'a' }, { startMs: 1000, endMs: 2000, text: 'b' }, { startMs: 3000, endMs: 4000, text: 'c' }];
  it.each([[0, 0], [999, 0], [1000, 1], [2500, -1], [3999, 2], [4000, -1]])('time %i is block %i', (t, i) => {
    expect(blockIndexAt(blocks, t)).toBe(i);
  });
  it.each([
    ['fade in starts transparent', 'fade', 0, 0],
    ['fade in is half way at 100 ms of 200', 'fade', 100, 0.5],
    ['fully shown mid-block', 'fade', 500, 1],
    ['fade out at the last moment', 'fade', 1000, 0],
    ['no animation stays opaque', 'none', 0, 1],
  ] as const)('%s', (_n, effect, t, opacity) => {
    const a = blockAnimation({ ...style, animationEffect: effect }, blocks[0], t);
    expect(a.opacity).toBeCloseTo(opacity, 6);
  });
  it('clamps the in-time to 80 % of a short block', () => {
    // 100 ms block: in-time 80 ms, so 40 ms in is half way
    expect(blockAnimation(style, { startMs: 0, endMs: 100, text: 'x' }, 40).opacity).toBeCloseTo(0.5, 6);
  });
});

describe('shiftBlocksForRender', () => {
  const blocks = [
    { startMs: 0, endMs: 1000, text: 'a' },
    { startMs: 9500, endMs: 9900, text: 'b' },
    { startMs: 9960, endMs: 10_000, text: 'c' },
  ];
  it.each([
    ['no delay sends the blocks unchanged', 0, blocks],
    [
      '+200 ms moves every block later; one pushed past the end is dropped',
      200,
      [{ startMs: 200, endMs: 1200, text: 'a' }, { startMs: 9700, endMs: 10_000, text: 'b' }],
    ],
    [
      '-960 ms clips at 0 and drops pieces under 50 ms',
      -960,
      [{ startMs: 8540, endMs: 8940, text: 'b' }],
    ],
  ])('%s', (_n, delay, expected) => {
    expect(shiftBlocksForRender(blocks, delay, 10_000)).toEqual(expected);
  });
});

describe('caption block handles', () => {
  const b = { startMs: 1000, endMs: 2000, text: 'x' };
  it.each([
    ['start cannot pass end less 100 ms', dragBlockStart(b, 1990), { startMs: 1900, endMs: 2000 }],
    ['start not below 0', dragBlockStart(b, -50), { startMs: 0 }],
    ['end cannot come within 100 ms of start', dragBlockEnd(b, 1010, 8000), { endMs: 1100 }],
    ['end not past the output length', dragBlockEnd(b, 9000, 8000), { endMs: 8000 }],
  ])('%s', (_n, got, expected) => {
    expect(got).toMatchObject(expected);
  });
});

describe('caption colours and the saved default', () => {
  it.each([
    ['green', 'white', 1, { css: 'rgb(0, 128, 0)', alpha: 1, hex: '#008000' }],
    ['yellow', 'white', 1, { hex: '#ffff00' }],
    ['0x603090@0.60', 'white', 1, { css: 'rgb(96, 48, 144)', alpha: 0.6, hex: '#603090' }],
    ['orange@0.5', 'white', 1, { css: 'rgb(255, 165, 0)', alpha: 0.5 }],
    ['#FF0000', 'white', 1, { css: 'rgb(255, 0, 0)', hex: '#ff0000' }],
    ['black', 'white', 0.6, { alpha: 0.6 }],
    ['not-a-colour', 'white', 1, { css: 'white', hex: null }],
  ])('%s', (text, fallback, alpha, expected) => {
    expect(parseCaptionColor(text, fallback, alpha)).toMatchObject(expected);
  });
  it.each([
    ['#603090@0.60', '0x603090@0.60'],
    ['#603090', '#603090'],
    ['black@0.6', 'black@0.6'],
    ['yellow', 'yellow'],
  ])('a render request carries %s as %s', (color, sent) => {
    expect(renderableColor(color)).toBe(sent);
  });
  it('saves every field with the subtitle prefix, integers rounded', () => {
    const input = toSaveSubtitleStyleInput({ ...style, fontSize: 61.6, customX: 0.31 });
    expect(input).toMatchObject({
      subtitleFontFamily: 'Impact', subtitleFontSize: 62, subtitlePositionMode: '', subtitleCustomX: 0.31,
      subtitleCustomY: 0.85, subtitleMaxLineChars: 22, subtitleBoxEnabled: false,
    });
    expect(Object.keys(input)).toHaveLength(Object.keys(style).length);
  });
});

describe('captionColorLabel', () => {
  it('names colours in the interface language and leaves hex values alone', () => {
    const pt = (k: string) => translate('pt-BR', k);
    const en = (k: string) => translate('en-GB', k);
    const cases: [string, (k: string) => string, string][] = [
      ['yellow', pt, 'amarelo'],
      ['Black@0.6', pt, 'preto@0.6'],
      ['black', en, 'black'],
      ['#FFCC00', pt, '#FFCC00'],
      ['0x112233@0.5', pt, '0x112233@0.5'],
      ['', pt, '—'],
      ['chartreuse', pt, 'chartreuse'],
    ];
    for (const [value, t, label] of cases) expect(captionColorLabel(value, t), value).toBe(label);
  });
});
