// What the interface says about a caption font that is not installed.
import type { FontResolutionView } from '@/bridge/types';

/**
 * The dictionary key and values of the note under a font choice, or null when the family is
 * drawn as chosen (or the back end could not tell).
 */
export function fontFallbackNote(res: FontResolutionView | null): { key: string; values: Record<string, string> } | null {
  if (!res || res.installed || !res.family.trim()) return null;
  const fallback = res.resolvedFamily.trim();
  if (!res.file) return null;
  if (!fallback || fallback.toLowerCase() === res.family.trim().toLowerCase()) return null;
  return { key: 'cut.preview.fontFallback', values: { family: res.family.trim(), fallback } };
}
