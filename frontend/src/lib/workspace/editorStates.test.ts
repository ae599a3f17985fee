import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorStates } from './editorStates';

type S = { n: number };

function setup(stored: Record<string, S> = {}) {
  const storage = new Map(Object.entries(stored));
  const writes: [string, S][] = [];
  const states = new EditorStates<S>({
    read: (k) => storage.get(k) ?? null,
    write: (k, s) => {
      writes.push([k, s]);
      storage.set(k, s);
    },
    remove: (k) => void storage.delete(k),
  });
  return { states, storage, writes };
}

describe('editor state timing', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('writes 500 ms after the last change, once', () => {
    const { states, writes } = setup();
    states.change('a', { n: 1 });
    vi.advanceTimersByTime(300);
    states.change('a', { n: 2 });
    vi.advanceTimersByTime(499);
    expect(writes).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(writes).toEqual([['a', { n: 2 }]]);
  });

  it('closing writes at once and drops the pending write', () => {
    const { states, writes } = setup();
    states.change('a', { n: 1 });
    states.close('a', { n: 3 });
    expect(writes).toEqual([['a', { n: 3 }]]);
    vi.advanceTimersByTime(1000);
    expect(writes).toHaveLength(1);
  });

  it('a change of another row writes the pending one first; flush writes now', () => {
    const { states, writes } = setup();
    states.change('a', { n: 1 });
    states.change('b', { n: 2 });
    expect(writes).toEqual([['a', { n: 1 }]]);
    states.flush();
    expect(writes).toEqual([['a', { n: 1 }], ['b', { n: 2 }]]);
  });

  it('opening prefers the stored state, then memory, then defaults', () => {
    const { states } = setup({ a: { n: 7 } });
    states.change('b', { n: 5 });
    expect(states.stateForOpening('a', () => ({ n: 0 }))).toEqual({ n: 7 });
    expect(states.stateForOpening('c', () => ({ n: 0 }))).toEqual({ n: 0 });
    vi.advanceTimersByTime(0);
    expect(states.get('b')).toEqual({ n: 5 });
  });

  it('opening takes what only memory holds into the stored state', () => {
    const stored = { n: 7, blocks: '' };
    const writes: [string, typeof stored][] = [];
    const states = new EditorStates<typeof stored>({
      read: () => ({ ...stored }),
      write: (k, s) => void writes.push([k, s]),
      remove: () => {},
      withMemory: (s, m) => ({ ...s, blocks: m.blocks }),
    });
    expect(states.stateForOpening('a', () => ({ n: 0, blocks: '' }))).toEqual({ n: 7, blocks: '' });
    states.close('a', { n: 8, blocks: 'edited by hand' });
    expect(states.stateForOpening('a', () => ({ n: 0, blocks: '' }))).toEqual({ n: 7, blocks: 'edited by hand' });
  });

  it('a moved range carries its state to the new key; deleted rows lose theirs', () => {
    const { states, storage } = setup();
    states.change('a', { n: 1 });
    states.rename('a', 'a2');
    expect(storage.has('a')).toBe(false);
    expect(storage.get('a2')).toEqual({ n: 1 });
    states.change('a2', { n: 2 });
    states.forget(['a2']);
    vi.advanceTimersByTime(1000);
    expect(storage.size).toBe(0);
  });
});
