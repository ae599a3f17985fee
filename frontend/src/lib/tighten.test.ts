import { describe, expect, it } from 'vitest';
import type { ProposedRemovalsView } from '@/bridge/types';
import { defaultCutEditorState, parseCutEditorRecord, serializeCutEditorState } from './cutEditorState';
import { initialTightenState, savedSeconds, summarise, tightenReducer, tightenedState, withProposal } from './tighten';

const proposal: ProposedRemovalsView = {
  removals: [
    { startMs: 420, endMs: 1180, reason: 'pause' },
    { startMs: 3100, endMs: 3400, reason: 'filler' },
    { startMs: 5000, endMs: 5200, reason: 'repeat' },
  ],
  savedMs: 1260,
};

describe('tightenReducer', () => {
  it('keeps only the answer to the latest request, and a new choice discards the preview', () => {
    let s = tightenReducer(initialTightenState(), { type: 'request', request: 1 });
    s = tightenReducer(s, { type: 'choose', patch: { pace: 'fast' } });
    expect(s.status).toEqual({ kind: 'idle' });
    s = tightenReducer(s, { type: 'request', request: 2 });
    expect(tightenReducer(s, { type: 'answer', request: 1, proposal }).status.kind).toBe('loading');
    expect(tightenReducer(s, { type: 'fail', request: 2, error: 'no audio' }).status).toEqual({ kind: 'error', error: 'no audio' });
    s = tightenReducer(s, { type: 'answer', request: 2, proposal });
    expect(s.status).toEqual({ kind: 'ready', proposal });
    expect(s.choices).toEqual({ pace: 'fast', fillers: true, repeats: false });
    expect(tightenReducer(s, { type: 'fail', request: 2, error: 'x' }).status.kind).toBe('ready');
    expect(tightenReducer(s, { type: 'applied' }).status).toEqual({ kind: 'idle' });
  });
});

describe('withProposal', () => {
  it('adds the spans as labelled removals merged with the existing ones', () => {
    const existing = [{ startMs: 0, endMs: 300 }, { startMs: 1100, endMs: 1500 }];
    expect(withProposal(existing, proposal)).toEqual([
      { startMs: 0, endMs: 300 },
      { startMs: 420, endMs: 1500 }, // joined with a hand-made removal: no single reason any more
      { startMs: 3100, endMs: 3400, reason: 'filler' },
      { startMs: 5000, endMs: 5200, reason: 'repeat' },
    ]);
  });

  it('drops empty or broken spans from the answer', () => {
    const bad: ProposedRemovalsView = { removals: [{ startMs: 10, endMs: 10, reason: 'pause' }, { startMs: NaN, endMs: 5, reason: 'pause' }], savedMs: 0 };
    expect(withProposal([], bad)).toEqual([]);
  });

  it('keeps the rest of an editor state, and reasons survive storage', () => {
    const state = { ...defaultCutEditorState(true), focusKeyframes: [{ atMs: 10, x: 0.2 }] };
    const next = tightenedState(state, proposal);
    expect(next.focusKeyframes).toBe(state.focusKeyframes);
    expect(next.mirrorHorizontal).toBe(true);
    expect(parseCutEditorRecord(serializeCutEditorState(next))?.removals).toEqual(next.removals);
  });
});

describe('summaries', () => {
  it('counts tightened and failed drafts and the seconds saved', () => {
    expect(summarise([{ ok: true, savedMs: 1200 }, { ok: false, error: 'no audio' }, { ok: true, savedMs: 800 }, { ok: false, error: 'later' }]))
      .toEqual({ tightened: 2, failed: 2, savedMs: 2000, firstError: 'no audio' });
    expect(savedSeconds(3240)).toBe('3.2');
    expect(savedSeconds(-5)).toBe('0.0');
  });
});
