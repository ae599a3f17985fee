import { describe, expect, it } from 'vitest';
import { classifyError, describeError, errorCause, isMissingRecordError } from './errors';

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
    // a conversion error names ffmpeg although ffmpeg ran: the file's format decides
    ['prepare audio: ffmpeg conversion failed: exit status 1\nnotes.txt: Invalid data found when processing input', 'unsupportedFormat'],
    ['prepare audio: ffmpeg conversion failed: exit status 1\nOutput file #0 does not contain any stream', 'unsupportedFormat'],
    ['prepare audio: ffmpeg conversion failed: exec: "ffmpeg": executable file not found in $PATH', 'fileNotFound'],
    ['ffprobe: not installed', 'dependencyMissing'],
    ['whisper-cli: signal: segmentation fault', 'dependencyMissing'],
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
      params: {},
      detail: 'moov atom not found',
    });
  });

  it.each([
    ['openai: request failed: dial tcp 127.0.0.1:9: connect: connection refused', 'suggestions', '', 'error.title.suggestionServiceAt', '127.0.0.1:9'],
    ['openai: request failed: dial tcp: lookup llm.example: no such host', 'suggestions', '', 'error.title.suggestionServiceAt', 'llm.example'],
    ['openai: request failed: context deadline exceeded (Client.Timeout exceeded while awaiting headers)', 'suggestions', 'http://10.0.0.5:8080/v1', 'error.title.suggestionServiceAt', 'http://10.0.0.5:8080/v1'],
    ['openai: request failed: context deadline exceeded (Client.Timeout exceeded while awaiting headers)', 'suggestions', '', 'error.title.suggestionService', ''],
    ['dial tcp: lookup huggingface.co: no such host', 'modelDownload', '', 'error.title.modelDownloadOffline', undefined],
    ['dial tcp: lookup huggingface.co: no such host', undefined, '', 'error.title.network', undefined],
    ['status 401: Incorrect API key provided', 'suggestions', '', 'error.title.aiAuth', undefined],
  ] as const)('%j from %s names what could not be reached', (text, source, fallback, titleKey, address) => {
    const d = describeError(text, source, fallback);
    expect(d.titleKey).toBe(titleKey);
    expect(d.params.address).toBe(address);
    expect(d.detail).toBe(text);
  });
});

describe('errorCause', () => {
  const banner = [
    'prepare audio: ffmpeg conversion failed: exit status 1',
    'ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024 the FFmpeg developers',
    '  built with gcc 12 (Debian 12.2.0-14)',
    '  configuration: --prefix=/usr --extra-version=0+deb12u1',
    '  libavutil      57. 28.100 / 57. 28.100',
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/v/silent.mp4':",
    '    Stream #0:0[0x1](und): Video: h264',
    "Output #0, wav, to '/tmp/x.wav':",
    'Output file #0 does not contain any stream',
  ].join('\n');

  it.each([
    ['keeps where it failed and why, without the banner', banner, 'prepare audio: ffmpeg conversion failed: exit status 1\nOutput file #0 does not contain any stream'],
    ['a one-line error stays as it is', 'transcribe file: open /x.mp4: no such file or directory', 'transcribe file: open /x.mp4: no such file or directory'],
    ['keeps only the last meaningful lines', 'failed\na\nb\nc\nd', 'failed\nb\nc\nd'],
    ['empty stays empty', '  \n ', ''],
  ])('%s', (_name, text, want) => {
    expect(errorCause(text)).toBe(want);
  });
});

describe('isMissingRecordError', () => {
  it.each([
    ['open /u/history/x.json: no such file or directory', true],
    ['invalid id', true],
    ['history: decode: unexpected end of input', false],
    ['', false],
  ])('%s', (text, want) => {
    expect(isMissingRecordError(text)).toBe(want);
  });
});
