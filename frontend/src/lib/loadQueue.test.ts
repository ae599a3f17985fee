import { describe, expect, it } from 'vitest';
import { createLoadQueue } from './loadQueue';

describe('createLoadQueue', () => {
  it('runs a few at a time, in order, and starts the next when one ends', () => {
    const q = createLoadQueue(2);
    const started: number[] = [];
    const done: Array<() => void> = [];
    for (let i = 0; i < 5; i++) q.request((d) => (started.push(i), done.push(d)));
    expect(started).toEqual([0, 1]);
    expect([q.running, q.waiting]).toEqual([2, 3]);
    done[1]();
    done[1](); // a second release gives nothing back
    expect(started).toEqual([0, 1, 2]);
    expect(q.running).toBe(2);
  });

  it('skips withdrawn requests and frees the slot of a withdrawn running one', () => {
    const q = createLoadQueue(1);
    const started: string[] = [];
    const cancelA = q.request(() => started.push('a'));
    const cancelB = q.request(() => started.push('b'));
    q.request(() => started.push('c'));
    cancelB();
    expect(q.waiting).toBe(1);
    cancelA(); // 'a' was running: its slot goes to 'c', 'b' never starts
    expect(started).toEqual(['a', 'c']);
    expect([q.running, q.waiting]).toEqual([1, 0]);
  });
});
