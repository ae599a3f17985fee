import { describe, expect, it, vi } from 'vitest';

// A tiny in-memory back end: GetSettings answers after a delay, SaveSettings stores what it gets.
const stored = { theme: 'dark', locale: 'pt-BR', outputPath: '/home/u/cuts' };
vi.mock('@/bridge', () => ({
  GetSettings: vi.fn(async () => {
    await new Promise((r) => setTimeout(r, 5));
    return { ...stored };
  }),
  SaveSettings: vi.fn(async (input: Record<string, string>) => {
    await new Promise((r) => setTimeout(r, 5));
    Object.assign(stored, { theme: input.theme, locale: input.locale, outputPath: input.outputPath });
  }),
}));

describe('saveSettingsWith', () => {
  it('keeps both of two quick changes and every other setting', async () => {
    const { saveSettingsWith } = await import('./settings');
    await Promise.all([saveSettingsWith({ theme: 'light' }), saveSettingsWith({ locale: 'en-GB' })]);
    expect(stored).toEqual({ theme: 'light', locale: 'en-GB', outputPath: '/home/u/cuts' });
  });
});

describe('mergeSavedForm', () => {
  it('takes the stored values but keeps a field typed while the save was under way', async () => {
    const { initialForm, mergeSavedForm } = await import('@/lib/settingsForm');
    const sent = { ...initialForm, whisperModelPath: '/m/a.bin', outputPath: ' /out ' };
    const stored = { ...sent, outputPath: '/out' };
    const current = { ...sent, whisperModelPath: '/m/edited.bin' };
    const merged = mergeSavedForm(current, sent, stored);
    expect(merged.whisperModelPath).toBe('/m/edited.bin');
    expect(merged.outputPath).toBe('/out');
  });
});
