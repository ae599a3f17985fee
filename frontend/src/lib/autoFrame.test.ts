import { describe, expect, it } from 'vitest';
import { autoFrameReducer, cardObjectPosition, firstFocusX, isCancelledProposal, proposalKeyframes, readAutoFramedFocus, readAutoFramedRows, readAutoFrameNewCuts, shouldAutoFrame, withProposedKeyframes, writeAutoFramedFocus, writeAutoFramedRows, writeAutoFrameNewCuts, type AutoFrameState } from './autoFrame';

describe('proposalKeyframes', () => {
  it('keeps keyframes inside the cut and the frame, sorted, with the editor transitions', () => {
    const got = proposalKeyframes(
      {
        keyframes: [
          { atMs: 2400.6, x: 0.3, transition: 'ease' },
          { atMs: -5, x: 1.2, transition: 'snap' },
          { atMs: 9000, x: -0.1, transition: 'jump' },
          { atMs: Number.NaN, x: 0.5, transition: 'ease' },
        ],
        shots: [],
        facesFound: 1,
      },
      5000,
    );
    expect(got).toEqual([
      { atMs: 0, x: 1, transition: 'snap' },
      { atMs: 2401, x: 0.3, transition: 'ease' },
      { atMs: 5000, x: 0, transition: 'snap' },
    ]);
  });

  it('reads a missing or malformed proposal as no keyframes', () => {
    expect(proposalKeyframes(null, 1000)).toEqual([]);
    expect(proposalKeyframes({ keyframes: null, shots: [], facesFound: 0 } as never, 1000)).toEqual([]);
  });
});

describe('autoFrameReducer', () => {
  const idle: AutoFrameState = { status: 'idle' };
  const running = (progress: number): AutoFrameState => ({ status: 'running', progress });

  it.each([
    ['runs at once when the cut has no keyframes', idle, { type: 'request', existing: 0 }, running(0)],
    ['asks first when keyframes would be replaced', idle, { type: 'request', existing: 3 }, { status: 'confirming' }],
    ['runs once confirmed', { status: 'confirming' }, { type: 'confirm' }, running(0)],
    ['keeps the keyframes when dismissed', { status: 'confirming' }, { type: 'dismiss' }, idle],
    ['ignores a second request while running', running(40), { type: 'request', existing: 0 }, running(40)],
    ['progress only moves forward', running(40), { type: 'progress', progress: 20 }, running(40)],
    ['progress is capped', running(40), { type: 'progress', progress: 140 }, running(100)],
    ['progress outside a run is ignored', idle, { type: 'progress', progress: 50 }, idle],
    ['finishes with the counts', running(90), { type: 'finished', keyframes: 4, faces: 1 }, { status: 'done', keyframes: 4, faces: 1 }],
    ['shows a failure', running(10), { type: 'failed', error: 'decode samples: exit status 1' }, { status: 'error', error: 'decode samples: exit status 1' }],
    ['a cancel goes back to idle', running(10), { type: 'cancelled' }, idle],
    ['a late answer after a cancel changes nothing', idle, { type: 'finished', keyframes: 2, faces: 1 }, idle],
  ] as const)('%s', (_name, state, action, want) => {
    expect(autoFrameReducer(state as AutoFrameState, action as never)).toEqual(want);
  });

  it('tells a cancellation from a failure', () => {
    expect(isCancelledProposal('cancelled')).toBe(true);
    expect(isCancelledProposal('propose focus keyframes: cancelled by disk error')).toBe(false);
  });
});

describe('Auto-frame new cuts', () => {
  it('is on by default and remembers being turned off', () => {
    const store = new Map<string, string>();
    const read = (k: string) => store.get(k) ?? null;
    const write = (k: string, v: string) => void store.set(k, v);
    expect(readAutoFrameNewCuts(read)).toBe(true);
    writeAutoFrameNewCuts(false, write);
    expect(readAutoFrameNewCuts(read)).toBe(false);
    writeAutoFrameNewCuts(true, write);
    expect(readAutoFrameNewCuts(read)).toBe(true);
  });

  it('frames a card render only when the cut has no keyframes of its own', () => {
    expect(shouldAutoFrame(true, [])).toBe(true);
    expect(shouldAutoFrame(true, null)).toBe(true);
    expect(shouldAutoFrame(true, [{ atMs: 0, x: 0.2 }])).toBe(false);
    expect(shouldAutoFrame(false, [])).toBe(false);
  });
});

describe('withProposedKeyframes', () => {
  const input = {
    historyRecordId: 'h',
    sourceFilePath: '/v.mp4',
    platforms: ['tiktok'],
    ranges: [{ startMs: 1000, endMs: 9000, burnSubtitles: true, cutEffectStart: 'none', cutEffectEnd: 'none', focusKeyframes: [] }],
  };

  it('puts the keyframes on the card range', () => {
    const got = withProposedKeyframes(input, [{ atMs: 0, x: 0.25, transition: 'snap' }, { atMs: 1200.4, x: 0.7, transition: 'ease' }]);
    expect(got.ranges[0].focusKeyframes).toEqual([
      { atMs: 0, x: 0.25, transition: 'snap' },
      { atMs: 1200, x: 0.7, transition: 'ease' },
    ]);
    expect(got.ranges[0].startMs).toBe(1000);
    expect(input.ranges[0].focusKeyframes).toEqual([]);
  });

  it('of several ranges changes only the one named; nothing without keyframes or past the end', () => {
    expect(withProposedKeyframes(input, [])).toBe(input);
    const two = { ...input, ranges: [input.ranges[0], { ...input.ranges[0], startMs: 20_000 }] };
    const got = withProposedKeyframes(two, [{ atMs: 0, x: 0.1 }], 1);
    expect(got.ranges.map((r) => r.focusKeyframes)).toEqual([[], [{ atMs: 0, x: 0.1, transition: 'snap' }]]);
    expect(withProposedKeyframes(two, [{ atMs: 0, x: 0.1 }], 2)).toBe(two);
  });
});

describe('auto-framed rows', () => {
  it('are kept per transcription and survive a damaged entry', () => {
    const store = new Map<string, string>();
    const read = (k: string) => store.get(k) ?? null;
    const write = (k: string, v: string) => void store.set(k, v);
    writeAutoFramedRows('h1', new Set(['0-4000-Face cut']), write);
    expect(readAutoFramedRows('h1', read)).toEqual(new Set(['0-4000-Face cut']));
    expect(readAutoFramedRows('h2', read)).toEqual(new Set());
    store.set('brisklet.autoFramed:h1', '{not json');
    expect(readAutoFramedRows('h1', read)).toEqual(new Set());
    store.set('brisklet.autoFramed:h1', '[1, "a"]');
    expect(readAutoFramedRows('h1', read)).toEqual(new Set(['a']));
  });
});

describe('card picture of an auto-framed cut', () => {
  it('shows the crop of the keyframe in force at the start, centred without one', () => {
    const kf = (atMs: number, x: number) => ({ atMs, x });
    expect(firstFocusX([kf(3000, 0.9), kf(0, 0.2)])).toBe(0.2);
    expect(firstFocusX([])).toBeUndefined();
    // [x, object-position]: the crop's left edge is x of the room the frame leaves it.
    const cases: [number | undefined, string][] = [
      [undefined, '50% 50%'],
      [0, '0% 50%'],
      [0.2, '20% 50%'],
      [1.4, '100% 50%'],
      [Number.NaN, '50% 50%'],
    ];
    for (const [x, pos] of cases) expect(cardObjectPosition(x), String(x)).toBe(pos);
  });

  it("keeps each row's framed x per transcription and survives a damaged entry", () => {
    const store = new Map<string, string>();
    writeAutoFramedFocus('h1', new Map([['0-4000-Face cut', 0.25]]), (k, v) => store.set(k, v));
    const read = (k: string) => store.get(k) ?? null;
    expect(readAutoFramedFocus('h1', read)).toEqual(new Map([['0-4000-Face cut', 0.25]]));
    expect(readAutoFramedFocus('h2', read)).toEqual(new Map());
    expect(readAutoFramedFocus('h1', () => '{"a": 2, "b": "x", "c": 0.5}')).toEqual(new Map([['c', 0.5]]));
    expect(readAutoFramedFocus('h1', () => 'not json')).toEqual(new Map());
  });
});
