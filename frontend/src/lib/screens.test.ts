import { describe, expect, it } from 'vitest';
import { formatMinSec, formatTimeSaved, formatLongDuration, formatEffectLength } from './format';
import { filterHistory, homeSuggestion, latestClipsOf } from './home';
import { normalizeTheme, resolveTheme } from './theme';
import { statusFromReport } from './dependencies';
import { buildSaveInput, formFromView, initialForm } from './settingsForm';
import { unchangedSettingsInput } from './settings';
import type { HistoryCutView, HistoryItemView, SettingsView } from '@/bridge/types';

const item = (id: string, path: string, preview = ''): HistoryItemView => ({ id, sourceFilePath: path, createdAt: '2024-05-01T09:30:00Z', preview });

describe('formats', () => {
  it.each([
    [5_400_000, { value: '1.5', unit: 'hours' }],
    [59 * 60_000, { value: '59', unit: 'minutes' }],
    [0, { value: '0', unit: 'minutes' }],
    [12 * 3_600_000, { value: '12', unit: 'hours' }],
  ])('time saved of %d ms', (ms, expected) => {
    expect(formatTimeSaved(ms, 'en-GB')).toEqual(expected);
  });

  it('formats clock times and durations', () => {
    expect([formatMinSec(90_000), formatMinSec(-1), formatMinSec(NaN, '—')]).toEqual(['01:30', '0:00', '—']);
    expect([formatLongDuration(3_723_000), formatLongDuration(65_000)]).toEqual(['1h 02m 03s', '1m 05s']);
    expect([formatEffectLength(2000), formatEffectLength(450)]).toEqual(['2s', '450ms']);
  });
});

describe('home', () => {
  const items = [item('a', '/v/latest.mp4'), item('b', '/v/older.mov')];
  it.each([
    ['draft with rows', 3, false, false, { kind: 'resume-draft', historyId: 'a', fileName: 'latest', count: 3 }],
    ['no draft, key, nothing rendered', null, false, true, { kind: 'try-ai', historyId: 'a', fileName: 'latest' }],
    ['rendered files and no draft', null, true, true, null],
    ['no key', 0, false, false, null],
  ] as const)('%s', (_name, rows, rendered, key, expected) => {
    expect(homeSuggestion(items, rows, rendered, key)).toEqual(expected);
  });

  it('offers nothing without transcriptions', () => {
    expect(homeSuggestion([], 4, false, true)).toBeNull();
  });

  it('searches file names and transcript excerpts, case-insensitively', () => {
    const list = [item('1', '/v/Interview.mp4', 'we talk about bread'), item('2', '/v/other.mp4', 'cars and roads')];
    expect(filterHistory(list, '  BREAD ').map((i) => i.id)).toEqual(['1']);
    expect(filterHistory(list, 'interview').map((i) => i.id)).toEqual(['1']);
    expect(filterHistory(list, '').length).toBe(2);
    expect(filterHistory(list, 'nothing')).toEqual([]);
  });

  it('shows the newest successful renders first, four clips at most', () => {
    const cut = (createdAt: string, success: boolean, files: string[] | null): HistoryCutView => ({ id: createdAt, createdAt, platform: 'ig', outputDir: '/o', files, error: '', success });
    const cuts = [cut('2024-05-01', true, ['a1', 'a2']), cut('2024-05-03', false, ['x']), cut('2024-05-02', true, ['b1', 'b2', 'b3']), cut('2024-05-04', true, null)];
    expect(latestClipsOf(cuts)).toEqual(['b1', 'b2', 'b3', 'a1']);
  });
});

describe('theme', () => {
  it('treats unknown stored themes as system and resolves them', () => {
    expect(['blue', null, 'dark', 'light', 'system'].map(normalizeTheme)).toEqual(['system', 'system', 'dark', 'light', 'system']);
    expect([resolveTheme('system', true), resolveTheme('system', false), resolveTheme('light', true)]).toEqual(['dark', 'light', 'light']);
  });
});

describe('dependency status', () => {
  const ok = { name: 'ffmpeg', ok: true, version: 'ffmpeg version 6', configuredPath: '' };
  it.each([
    ['all ok', [ok, { ...ok, name: 'ffprobe' }], 'ok', ''],
    ['empty list', [], 'error', ''],
    ['one failed', [ok, { name: 'ffprobe', ok: false, configuredPath: '/x', error: 'ffprobe: binary not installed or not on PATH' }], 'error', 'ffprobe: ffprobe: binary not installed or not on PATH'],
    ['failed without text', [{ name: 'ffmpeg', ok: false, configuredPath: '' }], 'error', 'ffmpeg: unknown error'],
  ])('%s', (_name, deps, phase, message) => {
    const status = statusFromReport({ ffmpegVersion: '', ffprobeVersion: '', dependencies: deps });
    expect(status.phase).toBe(phase);
    if (status.phase === 'error') expect(status.message).toBe(message);
  });

  it("keeps the window's video decoder apart: a missing one does not fail the media tools", () => {
    const decoder = { name: 'gstreamer-libav', ok: false, configuredPath: '', error: 'install gstreamer1.0-libav', errorKind: 'not_installed' };
    const status = statusFromReport({ ffmpegVersion: '', ffprobeVersion: '', dependencies: [ok, { ...ok, name: 'ffprobe' }], window: [decoder] });
    expect(status).toMatchObject({ phase: 'ok', window: [decoder] });
    expect(statusFromReport({ ffmpegVersion: '', ffprobeVersion: '', dependencies: [ok] })).toMatchObject({ window: [] });
  });
});

describe('settings form', () => {
  const view = {
    openAIAPIKeyMasked: '••••abcd', hasOpenAIAPIKey: true, openAIModel: '', openAIBaseURL: '', envOverridesOpenAIKey: false, envOverridesOpenAIModel: false,
    locale: 'en-GB', theme: 'dark', whisperCLIPath: ' /opt/whisper ', whisperModelPath: '', ffmpegPath: '/usr/bin/ffmpeg', ffprobePath: '', fcMatchPath: '',
    fontsDir: '/fonts', defaultFontDirs: null, watermarkImagePath: ' /img/logo.png ', watermarkPosition: '', offlineSegmentation: true,
    ollamaPath: '', ollamaEmbedModel: '', outputPath: '/home/u/cuts', defaultOutputPath: '/home/u/cuts',
  } as SettingsView;

  it('loads with defaults for the empty model names and position, and a blank key', () => {
    const form = formFromView(view);
    expect(form).toMatchObject({ openAIModel: 'gpt-4o-mini', ollamaEmbedModel: 'nomic-embed-text', watermarkPosition: 'top_right', watermarkPath: '/img/logo.png', openAIKey: '', clearOpenAIKey: false });
    expect(initialForm.watermarkPosition).toBe('top_right');
  });

  it('trims what it saves, keeps the theme and clears the watermark only when one was loaded', () => {
    const form = { ...formFromView(view), whisperCLIPath: '  /opt/w  ', watermarkPath: '  ' };
    const input = buildSaveInput(form, view, 'pt-BR');
    expect(input).toMatchObject({ whisperCLIPath: '/opt/w', watermarkImagePath: '', clearWatermarkImage: true, theme: '', locale: 'pt-BR', openAIAPIKey: '' });
    expect(buildSaveInput(form, { ...view, watermarkImagePath: '' }, 'pt-BR').clearWatermarkImage).toBe(false);
  });

  it('rewrites every other setting unchanged when one preference changes', () => {
    const input = unchangedSettingsInput(view);
    expect(input).toMatchObject({ openAIAPIKey: '', clearOpenAIAPIKey: false, clearWatermarkImage: false, outputPath: '/home/u/cuts', fontsDir: '/fonts', ffmpegPath: '/usr/bin/ffmpeg', offlineSegmentation: true });
  });
});
