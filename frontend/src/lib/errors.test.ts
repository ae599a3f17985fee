import { describe, expect, it } from 'vitest';
import { classifyError, describeError } from './errors';

describe('classifyError', () => {
  it.each([
    ['', 'generic'],
    ['   ', 'generic'],
    ['something odd happened', 'generic'],
    ['openai: 429 Too Many Requests', 'aiQuota'],
    ['insufficient_quota', 'aiQuota'],
    ['status 401: Incorrect API key provided', 'aiAuth'],
    ['error code 4011', 'generic'],
    ['dial tcp 10.0.0.1:443: i/o timeout', 'network'],
    ['write /tmp/x.wav: no space left on device', 'diskSpace'],
    ['open /root/x: permission denied', 'permission'],
    ['open /videos/missing.mp4: no such file or directory', 'fileNotFound'],
    ['ffmpeg: binary not installed or not on PATH', 'dependencyMissing'],
    // "executable file not found" also reads as "file not found", whose pattern comes first
    ['exec: "whisper-cli": executable file not found in $PATH', 'fileNotFound'],
    // names ffmpeg and also says invalid data: the dependency pattern comes first
    ['ffmpeg: Invalid data found when processing input', 'dependencyMissing'],
    ['Invalid data found when processing input', 'unsupportedFormat'],
    ['moov atom not found', 'unsupportedFormat'],
    ['Conversion failed!', 'encode'],
    ['Error initializing filtergraph', 'encode'],
    ['AVERROR_EOF reached', 'encode'],
    ['RATE-LIMIT exceeded', 'aiQuota'],
  ])('%j → %s', (text, kind) => {
    expect(classifyError(text)).toBe(kind);
  });

  it('gives title and hint keys and keeps the trimmed raw text', () => {
    expect(describeError('  moov atom not found \n')).toEqual({
      kind: 'unsupportedFormat',
      titleKey: 'error.title.unsupportedFormat',
      hintKey: 'error.hint.unsupportedFormat',
      detail: 'moov atom not found',
    });
  });
});
