import { describe, expect, it } from 'vitest';
import { initialTranscriptions, transcriptionsReducer, type TranscriptionAction, type TranscriptionsState } from './transcriptions';
import { cutJobsReducer, initialCutJobs, jobStep, osNotification, outcomeError, outcomesOverflow, platformLabel, stageLabel, timeLeftLabel, type CutJobAction } from './cutJobs';
import { modelPullReducer } from './modelPull';
import { translate } from '@/i18n/translate';

const run = (actions: TranscriptionAction[], state: TranscriptionsState = initialTranscriptions) => actions.reduce(transcriptionsReducer, state);
const en = (k: string, v?: Record<string, string | number>) => translate('en-GB', k, v);

describe('transcription tracker', () => {
  const started = run([{ type: 'start', id: 'tx-1', filePath: '/v/talk.mp4' }]);

  it('follows progress, keeps the last 12 live texts and only text frames', () => {
    const segments = Array.from({ length: 15 }, (_, i): TranscriptionAction => ({ type: 'segment', id: 'tx-1', data: { text: `line ${i}` } }));
    const s = run(
      [
        { type: 'progress', id: 'tx-1', data: { progress: 42, status: 'processing' } },
        ...segments,
        { type: 'frame', id: 'tx-1', data: { frameBase64: 'AAA' } },
        { type: 'frame', id: 'tx-1', data: { frameBase64: 17 } },
      ],
      started,
    );
    const entry = s.running[0];
    expect(entry.progress).toBe(42);
    expect(entry.liveSegments).toHaveLength(12);
    expect(entry.liveSegments[0]).toBe('line 3');
    expect(entry.liveSegments[11]).toBe('line 14');
    expect(entry.frameBase64).toBe('AAA');
  });

  it.each([
    [{ historyRecordId: 'abc' }, 'abc'],
    [{ historyRecordId: '   ' }, null],
    [{}, null],
  ])('complete %j moves the job to finished with %j', (data, expected) => {
    const s = run([{ type: 'complete', id: 'tx-1', data }], started);
    expect(s.running).toEqual([]);
    expect(s.finished).toEqual({ 'tx-1': expected });
  });

  it('an error without text reads "unknown error" and lands in the failed list', () => {
    const s = run([{ type: 'error', id: 'tx-1', data: {} }], started);
    expect(s.running[0].status).toBe('error');
    expect(s.running[0].error).toBe('unknown error');
    expect(s.failed).toEqual([{ id: 'tx-1', filePath: '/v/talk.mp4', error: 'unknown error' }]);
    expect(run([{ type: 'dismissFailed', id: 'tx-1' }], s).failed).toEqual([]);
  });

  it('a later successful import clears the failures; one without a record keeps them', () => {
    const failed = run([{ type: 'error', id: 'tx-1', data: { error: 'bad file' } }, { type: 'start', id: 'tx-2', filePath: '/v/good.mp4' }], started);
    expect(failed.failed).toHaveLength(1);
    expect(run([{ type: 'complete', id: 'tx-2', data: {} }], failed).failed).toHaveLength(1);
    expect(run([{ type: 'complete', id: 'tx-2', data: { historyRecordId: 'h2' } }], failed).failed).toEqual([]);
  });

  it('cancellation marks the entry and keeps it listed', () => {
    const s = run([{ type: 'cancelled', id: 'tx-1' }], started);
    expect(s.running[0].status).toBe('cancelled');
    expect(s.failed).toEqual([]);
  });

  it('ignores events of unknown jobs', () => {
    expect(run([{ type: 'progress', id: 'tx-9', data: { progress: 10 } }], started)).toBe(started);
  });
});

describe('render job tracker', () => {
  const run = (actions: CutJobAction[]) => actions.reduce(cutJobsReducer, initialCutJobs);

  it('creates, replaces and removes progress by job id; blank ids are ignored', () => {
    const s = run([
      { type: 'progress', data: { jobId: 'job-1', platform: 'tiktok', current: 1, total: 4, stage: 'encode', historyRecordId: 'h' } },
      { type: 'progress', data: { jobId: 'job-1', platform: 'tiktok', current: 'x', total: 'y', stage: 'encode' } },
      { type: 'progress', data: { jobId: '  ', current: 1, total: 2 } },
    ]);
    expect(Object.keys(s.active)).toEqual(['job-1']);
    expect(s.active['job-1']).toMatchObject({ current: 0, total: 1 });
    expect(run([{ type: 'progress', data: { jobId: 'job-1' } }, { type: 'cancelled', data: { jobId: 'job-1' } }]).active).toEqual({});
  });

  it('a done event ends the progress and appends the finished job in arrival order', () => {
    const s = run([
      { type: 'seed', job: { jobId: 'job-1', historyRecordId: 'h', platform: 'instagram', current: 0, total: 3, stage: 'starting' } },
      { type: 'done', data: { jobId: 'job-2', results: [], anySucceeded: false, allSucceeded: false } },
      { type: 'done', data: { jobId: 'job-1', sourceFileName: 'talk.mp4', results: [{ platform: 'instagram', files: ['a', 'b'], success: true }], anySucceeded: true, allSucceeded: true } },
    ]);
    expect(s.active).toEqual({});
    expect(s.finished.map((j) => j.jobId)).toEqual(['job-2', 'job-1']);
    expect(run([{ type: 'done', data: { jobId: 'job-1', results: null } }, { type: 'dismiss', jobId: 'job-1' }]).finished).toEqual([]);
  });

  it('lets all but the newest few outcomes give way, so finished jobs cannot pile up over the screen', () => {
    const done = (id: string): CutJobAction => ({ type: 'done', data: { jobId: id, results: [], anySucceeded: true, allSucceeded: true } });
    const s = run(['a', 'b', 'c', 'd', 'e', 'c'].map(done));
    expect(s.finished.map((j) => j.jobId)).toEqual(['a', 'b', 'd', 'e', 'c']);
    expect(outcomesOverflow(s.finished, 3)).toEqual(['a', 'b']);
    expect(outcomesOverflow(s.finished.slice(0, 2), 3)).toEqual([]);
  });

  it('keeps the share done rising across platforms, the time left as last reported, and the cuts from the seed', () => {
    const ranges = [{ startMs: 0, endMs: 5000 }];
    const s = run([
      { type: 'seed', job: { jobId: 'job-1', historyRecordId: 'h', platform: 'instagram', current: 0, total: 2, stage: 'starting', ranges } },
      { type: 'progress', data: { jobId: 'job-1', platform: 'instagram', current: 0, total: 2, stage: 'encoding', percent: 40, timeLeftMs: 9000 } },
      { type: 'progress', data: { jobId: 'job-1', platform: 'tiktok', current: 0, total: 2, stage: 'encoding', percent: 35 } },
    ]);
    expect(s.active['job-1']).toMatchObject({ percent: 40, timeLeftMs: null, ranges, platform: 'tiktok' });
  });

  it('counts the time left down from when it arrived and says "finishing" once it runs out', () => {
    const s = run([{ type: 'progress', data: { jobId: 'j', percent: 60, timeLeftMs: 65_000 }, at: 1_000 }]);
    const job = s.active['j'];
    expect(job.timeLeftAt).toBe(1_000);
    // [now, label]
    const cases: [number, string][] = [
      [1_000, 'about 1:05 left'],
      [31_000, 'about 0:35 left'],
      [65_000, 'about 0:01 left'],
      [65_500, 'finishing…'],
      [400_000, 'finishing…'],
    ];
    for (const [now, label] of cases) expect(timeLeftLabel(job, en, now), `at ${now}`).toBe(label);
    expect(timeLeftLabel({ timeLeftMs: 0, timeLeftAt: 5 }, en, 5), 'the back end says the estimate ran out').toBe('finishing…');
    expect(timeLeftLabel({ timeLeftMs: null }, en)).toBe('');
    expect(timeLeftLabel({ timeLeftMs: 9_000 }, en, 1e12), 'no arrival time: as received').toBe('about 0:09 left');
  });

  it('remembers cancelled jobs, also those it never saw run', () => {
    const s = run([
      { type: 'seed', job: { jobId: 'job-1', historyRecordId: 'h', platform: 'instagram', current: 0, total: 2, stage: 'starting' } },
      { type: 'cancelled', data: { jobId: 'job-1' } },
      { type: 'cancelled', data: { jobId: 'job-9' } },
      { type: 'cancelled', data: { jobId: '' } },
    ]);
    expect(s.active).toEqual({});
    expect(s.cancelled).toEqual(['job-1', 'job-9']);
  });

  it.each([
    [{ current: 1, total: 4, percent: 37.8 }, { current: 1, total: 4, percent: 37 }],
    [{ current: 1, total: 4, percent: 140 }, { current: 1, total: 4, percent: 100 }],
    [{ current: 1, total: 4, percent: null }, { current: 1, total: 4, percent: 25 }],
    [{ current: 0, total: 0 }, { current: 0, total: 1, percent: 0 }],
    [{ current: 7, total: 4 }, { current: 4, total: 4, percent: 100 }],
    [{ current: 1, total: 3 }, { current: 1, total: 3, percent: 33 }],
  ])('step of %j is %j', (job, expected) => {
    expect(jobStep(job)).toEqual(expected);
  });

  it('labels platforms and stages', () => {
    expect(['instagram', 'tiktok', 'youtube_shorts', 'vimeo', ''].map(platformLabel)).toEqual(['Instagram', 'TikTok', 'YouTube Shorts', 'vimeo', '—']);
    expect(['starting', 'transcribing', 'subtitles', 'encode', 'mux', ''].map((s) => stageLabel(s, en))).toEqual([
      'Preparing…',
      'Transcribing clip for subtitles…',
      'Burning in subtitles…',
      'Finishing export…',
      'mux',
      '…',
    ]);
  });

  it('words the system notification and picks the error by outcome', () => {
    const base = { jobId: 'j', historyRecordId: 'h', sourceFileName: 'talk.mp4' };
    const ok = { ...base, anySucceeded: true, allSucceeded: true, results: [
      { platform: 'instagram', outputDir: '', files: ['a', 'b'], error: '', success: true },
      { platform: 'tiktok', outputDir: '', files: ['c'], error: '', success: true },
    ] };
    const partial = { ...ok, allSucceeded: false, results: [ok.results[0], { ...ok.results[1], success: false, files: [], error: 'disk full' }] };
    const failed = { ...ok, anySucceeded: false, allSucceeded: false, results: [{ ...ok.results[0], success: false, error: 'first' }, { ...ok.results[1], success: false, error: 'second' }] };
    expect(osNotification(ok, en)).toEqual({ title: 'Brisklet — talk.mp4', body: '3 file(s) created' });
    expect(osNotification(partial, en).body).toBe('Some cuts failed.');
    expect(osNotification(failed, en).body).toBe('Failed to create cuts.');
    expect(outcomeError(partial)).toBe('disk full');
    expect(outcomeError(failed)).toBe('first');
  });
});

describe('model download tracker', () => {
  it('starts unknown, follows progress, completes at 100 % and reports errors', () => {
    let s = modelPullReducer(null, { type: 'start', data: { model: 'nomic-embed-text' } });
    expect(s).toMatchObject({ model: 'nomic-embed-text', percent: -1, done: false });
    s = modelPullReducer(s, { type: 'progress', data: { status: 'pulling', downloadedMB: 10, totalMB: 274 } });
    expect(s).toMatchObject({ status: 'pulling', percent: -1, downloadedMB: 10, totalMB: 274 });
    s = modelPullReducer(s, { type: 'progress', data: { percent: 50.5 } });
    expect(s?.percent).toBe(50.5);
    expect(modelPullReducer(s, { type: 'complete' })).toMatchObject({ done: true, percent: 100 });
    expect(modelPullReducer(s, { type: 'error', data: {} })?.error).toBe('Erro desconhecido');
    expect(modelPullReducer(s, { type: 'error', data: { message: 'pull failed' } })?.error).toBe('pull failed');
  });
});
