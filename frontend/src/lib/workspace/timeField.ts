// Minutes-and-seconds fields of the manual-cut dialog.

/** What a field shows while typing: digits only, at most five, a colon before the last two. */
export function typedTimeText(input: string): string {
  const digits = input.replace(/\D/g, '').slice(0, 5);
  return digits.length > 2 ? `${digits.slice(0, -2)}:${digits.slice(-2)}` : digits;
}

/**
 * The value a field commits on leaving: null clears it, undefined keeps the previous value.
 * Accepts "m:ss" / "m:s" (seconds below 60) or plain digits as seconds.
 */
export function parseTimeText(text: string): number | null | undefined {
  const t = text.trim();
  if (t === '') return null;
  const colon = /^(\d+):(\d{1,2})$/.exec(t);
  if (colon) {
    const seconds = Number(colon[2]);
    if (seconds >= 60) return undefined;
    return (Number(colon[1]) * 60 + seconds) * 1000;
  }
  if (/^\d+$/.test(t)) return Number(t) * 1000;
  return undefined;
}

/** "mm:ss" for a field's resting text; empty when unset. */
export function timeFieldText(ms: number | null): string {
  if (ms === null || !Number.isFinite(ms) || ms < 0) return '';
  const total = Math.floor(ms / 1000);
  return `${String(Math.floor(total / 60)).padStart(2, '0')}:${String(total % 60).padStart(2, '0')}`;
}
