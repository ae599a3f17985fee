// Tick spacing of the seek bar.
const STEPS = [500, 1000, 2000, 5000, 10_000, 15_000, 30_000, 60_000, 120_000];

/** The first step at least a twelfth of the range, else two minutes. */
export function tickStep(durMs: number): number {
  return STEPS.find((s) => s >= durMs / 12) ?? 120_000;
}

export interface Tick {
  atMs: number;
  major: boolean;
}

/** Ticks every step from 0 to the range end; every fifth is major and carries a label. */
export function ticksFor(durMs: number): Tick[] {
  if (!(durMs > 0)) return [];
  const step = tickStep(durMs);
  const out: Tick[] = [];
  for (let i = 0; i * step <= durMs; i++) out.push({ atMs: i * step, major: i % 5 === 0 });
  return out;
}
