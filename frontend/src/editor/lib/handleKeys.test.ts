import { describe, expect, it } from 'vitest';
import { handleKeyOf, laneTravel, nudgeCaptionBlock, nudgeKeyframe, nudgeRemoval } from './handleKeys';
import type { CaptionBlock, FocusKeyframe } from '@/lib/cutEditorState';

const key = (k: string, mods: Partial<{ shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; altKey: boolean }> = {}) => ({
  key: k, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...mods,
});

describe('handleKeyOf', () => {
  it.each([
    ['right arrow nudges later', key('ArrowRight'), { kind: 'nudge', deltaMs: 100 }],
    ['left arrow nudges earlier', key('ArrowLeft'), { kind: 'nudge', deltaMs: -100 }],
    ['Shift makes the step larger', key('ArrowLeft', { shiftKey: true }), { kind: 'nudge', deltaMs: -1000 }],
    ['Page Up is the larger step', key('PageUp'), { kind: 'nudge', deltaMs: 1000 }],
    ['Home goes as early as allowed', key('Home'), { kind: 'nudge', deltaMs: -Infinity }],
    ['Delete asks to remove', key('Delete'), { kind: 'delete' }],
    ['Backspace asks to remove', key('Backspace'), { kind: 'delete' }],
    ['Enter opens it', key('Enter'), { kind: 'open' }],
    ['Ctrl+Enter is left to others', key('Enter', { ctrlKey: true }), null],
    ['Ctrl+arrow is left to others', key('ArrowRight', { ctrlKey: true }), null],
    ['Ctrl+Z (undo) is left to the editor', key('z', { ctrlKey: true }), null],
    ['R (removal at the playhead) is left to the editor', key('r'), null],
    ['Tab moves the focus', key('Tab'), null],
  ])('%s', (_n, e, expected) => {
    expect(handleKeyOf(e)).toEqual(expected);
  });
});

describe('nudgeRemoval keeps the drag limits', () => {
  // 20 s range: minimum gap 100 ms.
  const r = (startMs: number, endMs: number) => ({ startMs, endMs });
  const list = [r(1000, 2000), r(5000, 6000)];
  it.each([
    ['start earlier', 1, 'start', -100, [r(1000, 2000), r(4900, 6000)]],
    ['end later', 0, 'end', 1000, [r(1000, 3000), r(5000, 6000)]],
    ['start stops at the previous end', 1, 'start', -Infinity, [r(1000, 2000), r(2000, 6000)]],
    ['end stops at the range end', 1, 'end', Infinity, [r(1000, 2000), r(5000, 20_000)]],
    ['start stops a gap before its end', 0, 'start', 5000, [r(1900, 2000), r(5000, 6000)]],
    ['a move keeps the length', 0, 'move', 1000, [r(2000, 3000), r(5000, 6000)]],
    ['a move stops at the next removal', 0, 'move', Infinity, [r(4000, 5000), r(5000, 6000)]],
    ['an index past the list changes nothing', 5, 'start', 100, list],
  ] as const)('%s', (_n, index, handle, delta, expected) => {
    expect(nudgeRemoval(list, index, handle, delta, 20_000)).toEqual(expected);
  });
});

describe('nudgeKeyframe stays between its neighbours', () => {
  const k = (atMs: number): FocusKeyframe => ({ atMs, x: 0.5, transition: 'snap' });
  const list = [k(1000), k(3000), k(8000)];
  it.each([
    ['later by a step', 1, 100, [1000, 3100, 8000]],
    ['reaches the next keyframe, never passes it', 1, 9000, [1000, 8000, 8000]],
    ['reaches the previous keyframe, never passes it', 1, -Infinity, [1000, 1000, 8000]],
    ['the first stops at 0', 0, -5000, [0, 3000, 8000]],
    ['the last stops at the range end', 2, Infinity, [1000, 3000, 10_000]],
  ])('%s', (_n, index, delta, expected) => {
    expect(nudgeKeyframe(list, index, delta, 10_000).map((x) => x.atMs)).toEqual(expected);
  });
});

describe('nudgeCaptionBlock keeps the drag limits and follows the block', () => {
  // 10 s of output; blocks of 1 s and 2 s.
  const c = (startMs: number, endMs: number, text = ''): CaptionBlock => ({ startMs, endMs, text });
  const list = [c(1000, 2000, 'a'), c(2000, 4000, 'b'), c(7000, 8000, 'c')];
  it.each([
    ['start earlier by a step', 1, 'start', -100, [c(1000, 2000, 'a'), c(1900, 4000, 'b'), c(7000, 8000, 'c')], 1],
    ['start stops 100 ms before the end', 0, 'start', 5000, [c(1900, 2000, 'a'), c(2000, 4000, 'b'), c(7000, 8000, 'c')], 0],
    ['start stops at 0', 0, 'start', -Infinity, [c(0, 2000, 'a'), c(2000, 4000, 'b'), c(7000, 8000, 'c')], 0],
    ['end stops at the output end', 2, 'end', Infinity, [c(1000, 2000, 'a'), c(2000, 4000, 'b'), c(7000, 10_000, 'c')], 2],
    ['end stops 100 ms after the start', 1, 'end', -Infinity, [c(1000, 2000, 'a'), c(2000, 2100, 'b'), c(7000, 8000, 'c')], 1],
    ['a move keeps the length and stops at the output end', 2, 'move', Infinity, [c(1000, 2000, 'a'), c(2000, 4000, 'b'), c(9000, 10_000, 'c')], 2],
    ['a move may pass a neighbour: the list is re-sorted and the index follows', 0, 'move', 1500, [c(2000, 4000, 'b'), c(2500, 3500, 'a'), c(7000, 8000, 'c')], 1],
    ['a move to the start passes both neighbours', 2, 'move', -Infinity, [c(0, 1000, 'c'), c(1000, 2000, 'a'), c(2000, 4000, 'b')], 0],
    ['an index past the list changes nothing', 5, 'end', 100, list, 5],
  ] as const)('%s', (_n, index, handle, delta, blocks, at) => {
    expect(nudgeCaptionBlock(list, index, handle, delta, 10_000)).toEqual({ blocks, index: at });
  });

  it('a block with the same start as another stays after it when moved onto it (the drag sorts the same way)', () => {
    const twins = [c(1000, 2000, 'a'), c(1500, 2500, 'b')];
    expect(nudgeCaptionBlock(twins, 1, 'move', -500, 10_000)).toEqual({ blocks: [c(1000, 2000, 'a'), c(1000, 2000, 'b')], index: 1 });
  });
});

describe('laneTravel sends Home and End to the lane ends', () => {
  const span = { startMs: 2000, endMs: 5000 };
  it.each([
    ['a step is kept', 'move', 100, 100],
    ['Home on the body brings its start to 0', 'move', -Infinity, -2000],
    ['End on the body brings its end to the lane end', 'move', Infinity, 5000],
    ['Home on the end edge brings that edge to 0 (the rule keeps the minimum length)', 'end', -Infinity, -5000],
    ['End on the start edge brings that edge to the lane end', 'start', Infinity, 8000],
  ] as const)('%s', (_n, handle, delta, expected) => {
    expect(laneTravel(delta, handle, span, 10_000)).toBe(expected);
  });
});
