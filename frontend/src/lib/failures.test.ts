import { afterEach, describe, expect, it, vi } from 'vitest';
import { MAX_NOTICES, noticesReducer, onFailure, reportFailure, type FailureNotice } from './failures';

const notice = (id: number, whatKey: string, cause: string): FailureNotice => ({ id, whatKey, cause });

describe('noticesReducer', () => {
  it.each([
    ['adds newest last', [notice(1, 'a', 'x')], { type: 'add', notice: notice(2, 'b', 'y') } as const, [1, 2]],
    ['a repeat replaces the one on screen', [notice(1, 'a', 'x'), notice(2, 'b', 'y')], { type: 'add', notice: notice(3, 'a', 'x') } as const, [2, 3]],
    ['the same action with another cause stacks', [notice(1, 'a', 'x')], { type: 'add', notice: notice(2, 'a', 'z') } as const, [1, 2]],
    ['keeps the newest few', [1, 2, 3].map((i) => notice(i, 'k' + i, '')), { type: 'add', notice: notice(4, 'k4', '') } as const, [2, 3, 4]],
    ['dismiss removes by id', [notice(1, 'a', 'x'), notice(2, 'b', 'y')], { type: 'dismiss', id: 1 } as const, [2]],
    ['dismiss of an unknown id changes nothing', [notice(1, 'a', 'x')], { type: 'dismiss', id: 9 } as const, [1]],
  ])('%s', (_name, state, action, ids) => {
    const next = noticesReducer(state, action);
    expect(next.map((n) => n.id)).toEqual(ids);
    expect(next.length).toBeLessThanOrEqual(MAX_NOTICES);
  });
});

describe('reportFailure', () => {
  afterEach(() => vi.restoreAllMocks());

  it('logs the cause and tells every listener until it is removed', () => {
    const log = vi.spyOn(console, 'error').mockImplementation(() => {});
    const seen: FailureNotice[] = [];
    const off = onFailure((n) => seen.push(n));
    reportFailure('failure.openLink', new Error('exec: "xdg-open": executable file not found in $PATH'));
    off();
    reportFailure('failure.openLink', 'after removal');
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ whatKey: 'failure.openLink', cause: 'exec: "xdg-open": executable file not found in $PATH' });
    expect(log).toHaveBeenCalledTimes(2);
    expect(log.mock.calls[0][0]).toContain('executable file not found');
  });
});
