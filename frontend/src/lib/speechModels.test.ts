import { describe, expect, it } from 'vitest';
import { formatBytes, formatTimeLeft, speechDownloadReducer, speechReadiness, type SpeechDownload } from './speechModels';

describe('speech model download state', () => {
  it('follows start, progress and completion, and keeps the finished path', () => {
    let s: SpeechDownload | null = speechDownloadReducer(null, { type: 'start', data: { model: 'base' } });
    expect(s).toMatchObject({ model: 'base', percent: -1, done: false });
    s = speechDownloadReducer(s, {
      type: 'progress',
      data: { model: 'base', percent: 40, downloadedBytes: 400, totalBytes: 1000, bytesPerSecond: 100, secondsLeft: 6 },
    });
    expect(s).toMatchObject({ percent: 40, downloadedBytes: 400, totalBytes: 1000, secondsLeft: 6 });
    s = speechDownloadReducer(s, { type: 'complete', data: { model: 'base', path: '/m/ggml-base.bin' } });
    expect(s).toMatchObject({ done: true, percent: 100, path: '/m/ggml-base.bin', error: '' });
  });

  it('marks failures and cancellations, and tolerates missing or odd payload members', () => {
    let s = speechDownloadReducer(null, { type: 'progress', data: { model: 'tiny', percent: 'x' } });
    expect(s).toMatchObject({ model: 'tiny', percent: -1, secondsLeft: -1 });
    s = speechDownloadReducer(s, { type: 'error', data: { model: 'tiny', message: 'download of tiny cancelled', cancelled: true } });
    expect(s).toMatchObject({ error: 'download of tiny cancelled', cancelled: true, done: false });
    expect(speechDownloadReducer(null, { type: 'error', data: {} })?.error).toBe('unknown error');
  });
});

describe('speech model texts', () => {
  it.each([
    [0, '0 B'],
    [512_000, '512 kB'],
    [77_691_713, '78 MB'],
    [1_624_555_275, '1.6 GB'],
    [-1, '—'],
  ])('formatBytes(%d) = %s', (bytes, want) => expect(formatBytes(bytes)).toBe(want));

  it.each([
    [9.2, '0:10'],
    [247, '4:07'],
    [3903, '1:05:03'],
    [-1, '—'],
  ])('formatTimeLeft(%d) = %s', (secs, want) => expect(formatTimeLeft(secs)).toBe(want));
});

describe('speech readiness', () => {
  it('names what is missing from the dependency report', () => {
    expect(
      speechReadiness([
        { name: 'whisper-cli', ok: true },
        { name: 'whisper-model', ok: false, error: 'speech model: no model file configured', errorKind: 'not_installed' },
      ]),
    ).toEqual({ cliMissing: false, cliBroken: false, modelMissing: true, modelInvalid: false, cliError: '', modelError: 'speech model: no model file configured' });
    expect(speechReadiness([{ name: 'whisper-model', ok: false, errorKind: 'invalid_output' }]).modelInvalid).toBe(true);
    expect(speechReadiness(undefined)).toMatchObject({ cliMissing: false, modelMissing: false });
  });

  it.each([
    ['not_installed', false],
    ['invalid_output', true],
    ['run_failed', true],
  ])('a whisper-cli that fails with %s is broken rather than missing: %s', (errorKind, broken) => {
    const r = speechReadiness([{ name: 'whisper-cli', ok: false, errorKind }]);
    expect(r.cliMissing).toBe(true);
    expect(r.cliBroken).toBe(broken);
  });
});
