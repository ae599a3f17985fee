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
