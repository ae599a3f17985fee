// Time, number and date formats shared by the screens.

/** "mm:ss" with two digits each; invalid or negative values give the fallback. */
export function formatMinSec(ms: number, fallback = '0:00'): string {
  if (!Number.isFinite(ms) || ms < 0) return fallback;
  const total = Math.floor(ms / 1000);
  const m = Math.floor(total / 60);
  const s = total % 60;
  return `${String(m).padStart(2, '0')}:${String(s).padStart(2, '0')}`;
}

/** "m:ss.hh" for the editor. */
export function formatEditorTime(ms: number): string {
  if (!Number.isFinite(ms) || ms < 0) ms = 0;
  const hundredths = Math.floor(ms / 10);
  const m = Math.floor(hundredths / 6000);
  const s = Math.floor((hundredths % 6000) / 100);
  const h = hundredths % 100;
  return `${m}:${String(s).padStart(2, '0')}.${String(h).padStart(2, '0')}`;
}

/** Short durations: "m:ss", or "Ns" under a minute. */
export function formatShortDuration(ms: number): string {
  if (!Number.isFinite(ms) || ms < 0) ms = 0;
  const total = Math.round(ms / 1000);
  if (total < 60) return `${total}s`;
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, '0')}`;
}

/** Transcript durations: "1h 02m 03s", hours only when non-zero. */
export function formatLongDuration(ms: number): string {
  if (!Number.isFinite(ms) || ms < 0) ms = 0;
  const total = Math.floor(ms / 1000);
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  const mm = String(m).padStart(2, '0');
  const ss = String(s).padStart(2, '0');
  return h > 0 ? `${h}h ${mm}m ${ss}s` : `${m}m ${ss}s`;
}

/** Effect lengths: whole seconds with "s" when divisible by 1000, else "ms". */
export function formatEffectLength(ms: number): string {
  return ms % 1000 === 0 ? `${ms / 1000}s` : `${ms}ms`;
}

export function formatNumber(locale: string, value: number, fractionDigits = 0): string {
  return new Intl.NumberFormat(locale, {
    minimumFractionDigits: fractionDigits,
    maximumFractionDigits: fractionDigits,
  }).format(value);
}

/** Time saved: whole minutes below an hour; hours with one decimal below 10 h, none from 10 h. */
export function formatTimeSaved(ms: number, locale: string): { value: string; unit: 'minutes' | 'hours' } {
  const safe = Number.isFinite(ms) && ms > 0 ? ms : 0;
  if (safe < 3_600_000) return { value: formatNumber(locale, Math.floor(safe / 60_000)), unit: 'minutes' };
  const hours = safe / 3_600_000;
  return hours < 10
    ? { value: formatNumber(locale, Math.round(hours * 10) / 10, 1), unit: 'hours' }
    : { value: formatNumber(locale, Math.round(hours)), unit: 'hours' };
}

export function formatDate(locale: string, iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return new Intl.DateTimeFormat(locale, { day: 'numeric', month: 'short', year: 'numeric' }).format(d);
}

/** Hours and minutes in the locale's form ("16:48", "4:48 pm"); "" for an invalid time. */
export function formatTime(locale: string, iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return '';
  return new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit' }).format(d);
}

export function formatDateTime(locale: string, iso: string): string {
  const d = new Date(iso);
  if (Number.isNaN(d.getTime())) return iso;
  return new Intl.DateTimeFormat(locale, {
    day: 'numeric', month: 'short', year: 'numeric', hour: '2-digit', minute: '2-digit',
  }).format(d);
}
