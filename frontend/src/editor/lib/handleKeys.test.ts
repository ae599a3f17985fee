import { describe, expect, it } from 'vitest';
import { handleKeyOf, nudgeKeyframe, nudgeRemoval } from './handleKeys';
import type { FocusKeyframe } from '@/lib/cutEditorState';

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
