import type { ClipLoudness } from '@/bridge/types';

/** The figures as the clip's details show them (one decimal, as meters do); null when the record
 *  has none or they are not numbers. */
export function loudnessFigures(l: ClipLoudness | undefined): { lufs: string; peak: string } | null {
  if (!l || !Number.isFinite(l.integratedLufs) || !Number.isFinite(l.truePeakDb)) return null;
  const one = (v: number) => v.toFixed(1).replace(/^-0\.0$/, '0.0');
  return { lufs: one(l.integratedLufs), peak: one(l.truePeakDb) };
}
