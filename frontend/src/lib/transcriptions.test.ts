import { describe, expect, it } from 'vitest';
import { initialTranscriptions, transcriptionsReducer } from './transcriptions';

const started = transcriptionsReducer(initialTranscriptions, { type: 'start', id: 'tx-1', filePath: '/v/talk.mp4' });

describe('progress of a transcription', () => {
  it.each([
    ['one window', { progress: 40, status: 'processing' }, 40, 0, 0],
    ['second of three windows', { progress: 55, status: 'processing', window: 2, windowCount: 3 }, 55, 2, 3],
    ['a window beyond the count is ignored', { progress: 55, window: 4, windowCount: 3 }, 55, 0, 0],
    ['a progress above 100 is capped', { progress: 140 }, 100, 0, 0],
  ])('%s', (_name, data, progress, window, windowCount) => {
    const t = transcriptionsReducer(started, { type: 'progress', id: 'tx-1', data }).running[0];
    expect([t.progress, t.window, t.windowCount]).toEqual([progress, window, windowCount]);
  });

  it('keeps the last window while later reports omit it', () => {
    let s = transcriptionsReducer(started, { type: 'progress', id: 'tx-1', data: { progress: 10, window: 1, windowCount: 2 } });
    s = transcriptionsReducer(s, { type: 'progress', id: 'tx-1', data: { progress: 20 } });
    expect(s.running[0].window).toBe(1);
  });
});
