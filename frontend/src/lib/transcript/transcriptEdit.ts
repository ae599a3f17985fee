// Corrections of a stored transcript as the interface builds them: word ranges to replace, found
// by a selection or by find-and-replace. The back end applies them (UpdateTranscriptWords).

/** One word of the transcript; `edited` marks a word corrected since the transcription. */
export interface TranscriptWord {
  text: string;
  startMs: number;
  endMs: number;
  edited?: boolean;
}

/** Words [fromIndex, toIndex) become `text`; "" deletes them and leaves their time as a pause. */
export interface WordEdit {
  fromIndex: number;
  toIndex: number;
  text: string;
}

export interface FindOptions {
  /** Matches only where neither end touches a letter, digit or "_". */
  wholeWord: boolean;
  caseSensitive: boolean;
}

/** A found occurrence: the words it touches, and where it lies in their joined text. */
export interface Match {
  fromIndex: number;
  toIndex: number;
  /** Offsets in `joinWords(words, fromIndex, toIndex)`. */
  start: number;
  end: number;
}

/** The words' texts joined by single spaces. */
export function joinWords(words: readonly TranscriptWord[], fromIndex = 0, toIndex = words.length): string {
  return words
    .slice(fromIndex, toIndex)
    .map((w) => w.text)
    .join(' ');
}

/** Sorted word range of a selection made from anchor to focus (either order), both included. */
export function selectionRange(anchor: number, focus: number): { fromIndex: number; toIndex: number } {
  return { fromIndex: Math.min(anchor, focus), toIndex: Math.max(anchor, focus) + 1 };
}

export type EditResult = { kind: 'edit'; edit: WordEdit } | { kind: 'unchanged' };

/**
 * The edit for words [fromIndex, toIndex) typed as `typed`. White space around it is dropped and
 * runs inside it count as one space; a blank text deletes the words.
 */
export function editFromSelection(words: readonly TranscriptWord[], fromIndex: number, toIndex: number, typed: string): EditResult {
  const text = normalise(typed);
  if (text === joinWords(words, fromIndex, toIndex)) return { kind: 'unchanged' };
  return { kind: 'edit', edit: { fromIndex, toIndex, text } };
}

function normalise(s: string): string {
  return s.trim().split(/\s+/u).filter(Boolean).join(' ');
}

function escapeRegExp(s: string): string {
  return s.replace(/[.*+?^${}()|[\]\\/-]/g, '\\$&');
}

function pattern(query: string, opts: FindOptions): RegExp | null {
  const q = normalise(query);
  if (!q) return null;
  let body = q.split(' ').map(escapeRegExp).join(' ');
  if (opts.wholeWord) body = `(?<![\\p{L}\\p{N}_])${body}(?![\\p{L}\\p{N}_])`;
  return new RegExp(body, opts.caseSensitive ? 'gu' : 'giu');
}

/** Index of the word holding character `at` of the whole joined text (`starts` ascending). */
function wordAt(starts: readonly number[], at: number): number {
  let lo = 0;
  let hi = starts.length - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (starts[mid] <= at) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

/** Where each word starts in the joined text. */
function wordStarts(words: readonly TranscriptWord[]): number[] {
  const starts: number[] = [];
  let at = 0;
  for (const w of words) {
    starts.push(at);
    at += w.text.length + 1;
  }
  return starts;
}

/** Every occurrence of `query` in the transcript, left to right, not overlapping. */
export function findMatches(words: readonly TranscriptWord[], query: string, opts: FindOptions): Match[] {
  const re = pattern(query, opts);
  if (!re || words.length === 0) return [];
  const starts = wordStarts(words);
  const all = joinWords(words);
  const out: Match[] = [];
  for (const m of all.matchAll(re)) {
    const s = m.index ?? 0;
    const e = s + m[0].length;
    const fromIndex = wordAt(starts, s);
    const toIndex = wordAt(starts, e - 1) + 1;
    out.push({ fromIndex, toIndex, start: s - starts[fromIndex], end: e - starts[fromIndex] });
  }
  return out;
}

/** The edit that replaces one found occurrence; null when it changes nothing. */
export function replaceOne(words: readonly TranscriptWord[], match: Match, replacement: string): WordEdit | null {
  const before = joinWords(words, match.fromIndex, match.toIndex);
  const after = normalise(before.slice(0, match.start) + replacement + before.slice(match.end));
  return after === before ? null : { fromIndex: match.fromIndex, toIndex: match.toIndex, text: after };
}

/**
 * Replaces every occurrence: one edit per run of words, occurrences sharing a word going into the
 * same edit. `count` is the number of occurrences replaced.
 */
export function replaceAll(words: readonly TranscriptWord[], query: string, replacement: string, opts: FindOptions): { edits: WordEdit[]; count: number } {
  const matches = findMatches(words, query, opts);
  const starts = wordStarts(words);
  const edits: WordEdit[] = [];
  let i = 0;
  while (i < matches.length) {
    // Occurrences touching the same words form one group.
    const fromIndex = matches[i].fromIndex;
    let toIndex = matches[i].toIndex;
    let j = i + 1;
    for (; j < matches.length && matches[j].fromIndex < toIndex; j++) toIndex = Math.max(toIndex, matches[j].toIndex);
    const before = joinWords(words, fromIndex, toIndex);
    const groupOffset = (m: Match) => starts[m.fromIndex] - starts[fromIndex];
    let after = '';
    let from = 0;
    for (let k = i; k < j; k++) {
      const off = groupOffset(matches[k]);
      after += before.slice(from, off + matches[k].start) + replacement;
      from = off + matches[k].end;
    }
    after = normalise(after + before.slice(from));
    if (after !== before) edits.push({ fromIndex, toIndex, text: after });
    i = j;
  }
  return { edits, count: matches.length };
}

/** Same texts and timings word by word (the `edited` marks aside). */
export function sameWords(a: readonly TranscriptWord[], b: readonly TranscriptWord[]): boolean {
  return a.length === b.length && a.every((w, i) => w.text === b[i].text && w.startMs === b[i].startMs && w.endMs === b[i].endMs);
}
