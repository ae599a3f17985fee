import { describe, expect, it } from 'vitest';
import type { FinishedCutJob } from '@/lib/cutJobs';
import { defaultCutEditorState } from '@/lib/cutEditorState';
import { cardsJobInput, editorJobInput, jobVerdict, runningRows, seededJob, type RenderContext } from './render';
import type { CutRow } from './rows';

const row = (startMs: number, endMs: number, extra: Partial<CutRow> = {}): CutRow => ({
  startMs, endMs, burnSubtitles: true, isFavorite: false, renderCount: 0, mirrorHorizontal: false, ...extra,
});
const ctx: RenderContext = {
  historyId: 'h1',
  sourcePath: '/v.mp4',
  platforms: ['instagram', 'tiktok'],
  cutOptions: { watermarkImagePath: '', watermarkPosition: '', cutEffectStart: '', cutEffectEnd: ' fade ', backgroundAudioPath: '/bg.mp3', backgroundAudioVolume: 0.2 },
};

describe('render hand-over', () => {
  it('a card renders its own range only, with effects, mirror flag and background audio', () => {
    const input = cardsJobInput([row(1000.4, 4000, { mirrorHorizontal: true, burnSubtitles: false })], ctx);
    expect(input).toEqual({
      historyRecordId: 'h1', sourceFilePath: '/v.mp4', platforms: ['instagram', 'tiktok'], bgAudioPath: '/bg.mp3', bgAudioVolume: 0.2,
      ranges: [{ startMs: 1000, endMs: 4000, burnSubtitles: false, cutEffectStart: 'none', cutEffectEnd: 'fade', removalIntervals: [], focusKeyframes: [], mirrorHorizontal: true }],
    });
    expect(seededJob('job-1', ctx, [row(1000.4, 4000), row(5000, 9000), row(9000, 12000)])).toEqual({
      jobId: 'job-1', historyRecordId: 'h1', platform: 'instagram', current: 0, total: 6, stage: 'starting', percent: null, timeLeftMs: null,
      ranges: [{ startMs: 1000, endMs: 4000 }, { startMs: 5000, endMs: 9000 }, { startMs: 9000, endMs: 12000 }],
    });
  });

  it('the editor adds its removals, keyframes, captions, style, mirror flag and tracks that have a path', () => {
    const state = {
      ...defaultCutEditorState(true),
      removals: [{ startMs: 100, endMs: 200 }],
      focusKeyframes: [{ atMs: 10.6, x: 0.2, transition: 'ease' as const }, { atMs: 50, x: 0.8 }],
      subtitleCues: [{ startMs: 0, endMs: 900, text: 'hi' }],
      audioTracks: [
        { id: 'a', path: '/a.wav', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 1000 },
        { id: 'b', path: '', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 1000 },
      ],
    };
    const input = editorJobInput(row(0, 30000, { contextTitle: ' Why it works ', description: '  ' }), state, { ...ctx, cutOptions: null });
    expect(input.ranges[0].description).toBeUndefined();
    expect(input.ranges[0]).toMatchObject({
      contextTitle: 'Why it works',
      removalIntervals: [{ startMs: 100, endMs: 200 }],
      focusKeyframes: [{ atMs: 11, x: 0.2, transition: 'ease' }, { atMs: 50, x: 0.8, transition: 'snap' }],
      subtitleCues: [{ startMs: 0, endMs: 900, text: 'hi' }],
      subtitleStyle: { fontFamily: 'Impact' },
      mirrorHorizontal: true,
      cutEffectStart: 'none',
      cutEffectEnd: 'none',
    });
    expect(input.ranges[0].imageOverlays).toBeUndefined();
    expect(input.audioTracks?.map((t) => t.path)).toEqual(['/a.wav']);
    expect(input.bgAudioPath).toBeUndefined();
  });
});

describe('cards of running jobs', () => {
  const job = (jobId: string, historyRecordId: string, ranges: { startMs: number; endMs: number }[]) => ({
    jobId, historyRecordId, platform: 'instagram', current: 0, total: 1, stage: 'encoding', ranges,
  });

  it('a row is rendering when a running job of its transcription renders its range', () => {
    const active = {
      'job-1': job('job-1', 'h1', [{ startMs: 0, endMs: 21000 }, { startMs: 42000, endMs: 63000 }]),
      'job-2': job('job-2', 'h2', [{ startMs: 21000, endMs: 42000 }]), // another transcription
    };
    const rows = [row(0, 21000, { contextTitle: 'A' }), row(21000, 42000), row(42000.2, 63000), row(0, 20999)];
    expect(runningRows(active, 'h1', rows).map((r) => [r.row.startMs, r.jobId])).toEqual([[0, 'job-1'], [42000.2, 'job-1']]);
    expect(runningRows(active, '', rows)).toEqual([]);
    expect(runningRows({ 'job-3': { ...job('job-3', 'h1', []), ranges: undefined } }, 'h1', rows)).toEqual([]);
  });
});

describe('job verdict', () => {
  const job = (results: FinishedCutJob['results']): FinishedCutJob => ({
    jobId: 'job-1', historyRecordId: 'h1', sourceFileName: 'v.mp4', results, anySucceeded: false, allSucceeded: false,
  });
  const ok = { platform: 'instagram', outputDir: '/o', files: ['/o/a.mp4'], error: '', success: true };

  it.each([
    ['all succeeded', [ok], { ok: true }],
    ['one platform failed with its text', [ok, { ...ok, platform: 'tiktok', files: [], success: false, error: 'encode failed' }], { ok: false, error: 'encode failed' }],
    ['first non-empty error', [{ ...ok, success: false, error: ' ' }, { ...ok, success: false, error: 'second' }], { ok: false, error: 'second' }],
    ['no error text', [{ ...ok, success: false }], { ok: false, error: 'Render failed' }],
    ['no results', [], { ok: false, error: 'Render failed' }],
  ])('%s', (_, results, verdict) => expect(jobVerdict(job(results), 'Render failed')).toEqual(verdict));
});
