// Output shapes a job renders: every shape comes from the same cut; the vertical one is the default.

export const ALL_FORMATS = ['9:16', '4:5', '1:1', '16:9'] as const;
export type OutputFormat = (typeof ALL_FORMATS)[number];
export const DEFAULT_FORMATS: readonly OutputFormat[] = ['9:16'];

/** Known shapes of a stored list in table order, duplicates and unknown names dropped; the default when none is left. */
export function knownFormats(list: readonly unknown[] | null | undefined): OutputFormat[] {
  const picked = ALL_FORMATS.filter((f) => (list ?? []).includes(f));
  return picked.length > 0 ? picked : [...DEFAULT_FORMATS];
}

/** The selection with `format` switched on or off; the last shape cannot be switched off. */
export function toggleFormat(selected: readonly OutputFormat[], format: OutputFormat): OutputFormat[] {
  const on = selected.includes(format);
  if (on && selected.length === 1) return [...selected];
  return ALL_FORMATS.filter((f) => (f === format ? !on : selected.includes(f)));
}

/** What a job request carries: nothing for the vertical shape alone, so such requests stay as they were. */
export function formatsForJob(selected: readonly OutputFormat[]): OutputFormat[] | undefined {
  const known = knownFormats(selected);
  return known.length === 1 && known[0] === '9:16' ? undefined : known;
}

/** Width over height of a shape. */
export function formatAspect(format: string): number {
  const [w, h] = format.split(':').map(Number);
  return w > 0 && h > 0 ? w / h : 9 / 16;
}
