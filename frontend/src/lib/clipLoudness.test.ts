import { describe, expect, it } from 'vitest';
import type { SettingsView } from '@/bridge/types';
import { loudnessFigures } from './clipLoudness';
import { formFromView } from './settingsForm';

describe('clip loudness figures', () => {
  it.each([
    [{ integratedLufs: -14.04, truePeakDb: -1.55 }, { lufs: '-14.0', peak: '-1.6' }],
    [{ integratedLufs: -9.8, truePeakDb: -0.04 }, { lufs: '-9.8', peak: '0.0' }],
    [{ integratedLufs: Number.NaN, truePeakDb: -1 }, null],
    [undefined, null],
  ])('%j shows as %j', (l, want) => {
    expect(loudnessFigures(l)).toEqual(want);
  });
});

describe('even loudness setting', () => {
  it('reads the stored choice, and anything else (or nothing) as -14 LUFS', () => {
    const of = (v: unknown) => formFromView({ evenLoudness: v } as unknown as SettingsView).evenLoudness;
    expect(of('-16')).toBe('-16');
    expect(of('off')).toBe('off');
    expect(of('-23')).toBe('-14');
    expect(of(undefined)).toBe('-14');
  });
});
