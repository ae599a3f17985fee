// The glossary field of the settings: one preferred spelling per line.

/** Entries of the field: lines trimmed, inner white space made one space, blanks and repeats (any case) dropped. */
export function parseGlossary(text: string): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const line of text.split(/\r?\n/)) {
    const entry = line.trim().split(/\s+/u).filter(Boolean).join(' ');
    const key = entry.toLowerCase();
    if (!entry || seen.has(key)) continue;
    seen.add(key);
    out.push(entry);
  }
  return out;
}

/** The field's text for stored entries. */
export function glossaryText(entries: readonly string[] | null | undefined): string {
  return (entries ?? []).join('\n');
}

/** True when the field, cleaned, differs from what is stored; false until the stored list is known. */
export function glossaryChanged(text: string, stored: string | null): boolean {
  return stored !== null && glossaryText(parseGlossary(text)) !== stored;
}
