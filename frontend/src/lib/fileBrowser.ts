// State of the in-page file browser (serve mode, where no native dialog opens): the path as
// breadcrumbs, what a typed path means, which entries show, and keyboard selection.
import type { BrowseKind, FolderEntryView } from '@/bridge/types';

export interface Crumb {
  label: string;
  path: string;
}

/** "/home/ana/Videos" → "/", "home", "ana", "Videos", each with the path it opens. */
export function crumbs(path: string): Crumb[] {
  const parts = path.split('/').filter((p) => p !== '');
  const out: Crumb[] = [{ label: '/', path: '/' }];
  let at = '';
  for (const p of parts) {
    at += '/' + p;
    out.push({ label: p, path: at });
  }
  return out;
}

/** The folder above; "/" stays "/". */
export function parentPath(path: string): string {
  const c = crumbs(path);
  return c.length > 1 ? c[c.length - 2].path : '/';
}

export function joinPath(folder: string, name: string): string {
  return folder.endsWith('/') ? folder + name : `${folder}/${name}`;
}

/** The folder as the path field shows it: with a trailing "/" so a name can be typed after it. */
export function folderText(path: string): string {
  return path.endsWith('/') ? path : path + '/';
}

export const BROWSE_KIND_NAMES: readonly BrowseKind[] = ['video', 'clip', 'image', 'watermark', 'audio', 'font', 'executable', 'model', 'folder'];

/** Kinds whose answer is a folder (fonts are picked by their folder). */
export function picksFolder(kind: BrowseKind): boolean {
  return kind === 'folder' || kind === 'font';
}

/**
 * What typing in the path field does to the list: a name typed after the shown folder filters it
 * (by the start of the name, any letter case); anything else leaves the list whole ("").
 */
export function typedFilter(folder: string, typed: string): string {
  const base = folderText(folder);
  if (!typed.startsWith(base)) return '';
  const rest = typed.slice(base.length);
  return rest.includes('/') ? '' : rest;
}

export function visibleEntries(entries: readonly FolderEntryView[], filter: string): FolderEntryView[] {
  if (!filter) return [...entries];
  const f = filter.toLocaleLowerCase();
  return entries.filter((e) => e.name.toLocaleLowerCase().startsWith(f));
}

export type EntryAction = 'open' | 'pick' | 'none';

/** A readable folder opens; a readable file is picked unless the field wants a folder. */
export function entryAction(entry: FolderEntryView | undefined, kind: BrowseKind): EntryAction {
  if (!entry || !entry.readable) return 'none';
  if (entry.kind === 'folder') return 'open';
  return picksFolder(kind) ? 'none' : 'pick';
}

export type TypedOutcome = { type: 'open'; path: string } | { type: 'pick'; path: string } | { type: 'error'; error: string };

/**
 * What submitting a typed path gives, from the back end's answer for it: a folder opens, a file
 * is picked (a folder field opens its folder instead), and a full path that does not exist is handed over as typed (the caller reports it,
 * or creates the folder); other refusals (a relative path, a folder that cannot be read) show.
 */
export function typedOutcome(
  kind: BrowseKind,
  typed: string,
  answer: { ok: true; path: string; file: string } | { ok: false; error: string },
): TypedOutcome {
  if (answer.ok) {
    // A file typed into a folder field opens its folder.
    if (answer.file && !picksFolder(kind)) return { type: 'pick', path: joinPath(answer.path, answer.file) };
    return { type: 'open', path: answer.path };
  }
  if (/no such file or folder/.test(answer.error) && typed.trim().startsWith('/')) return { type: 'pick', path: typed.trim() };
  return { type: 'error', error: answer.error };
}

export type BrowserKey = 'ArrowUp' | 'ArrowDown' | 'Home' | 'End' | 'PageUp' | 'PageDown';
const PAGE = 10;

/** The selected row after a movement key; -1 (nothing) stays -1 until a key picks the first or last. */
export function moveSelection(index: number, count: number, key: BrowserKey): number {
  if (count <= 0) return -1;
  const last = count - 1;
  const from = index < 0 || index > last ? -1 : index;
  switch (key) {
    case 'ArrowDown':
      return from < 0 ? 0 : Math.min(last, from + 1);
    case 'ArrowUp':
      return from < 0 ? last : Math.max(0, from - 1);
    case 'Home':
      return 0;
    case 'End':
      return last;
    case 'PageDown':
      return from < 0 ? Math.min(last, PAGE - 1) : Math.min(last, from + PAGE);
    case 'PageUp':
      return from < 0 ? 0 : Math.max(0, from - PAGE);
  }
}

/** Type-ahead: the next entry after `index` whose name starts with `letter`, wrapping; else `index`. */
export function jumpToLetter(entries: readonly FolderEntryView[], index: number, letter: string): number {
  const l = letter.toLocaleLowerCase();
  const n = entries.length;
  for (let step = 1; step <= n; step++) {
    const i = (((index < 0 ? -1 : index) + step) % n + n) % n;
    if (entries[i].name.toLocaleLowerCase().startsWith(l)) return i;
  }
  return index;
}

/** The row to select when a listing arrives: the named file, else the folder we came up from, else none. */
export function initialSelection(entries: readonly FolderEntryView[], file: string, cameFrom: string): number {
  const want = file || cameFrom;
  if (!want) return -1;
  return entries.findIndex((e) => e.name === want);
}
