import { describe, expect, it } from 'vitest';
import type { FolderEntryView } from '@/bridge/types';
import { crumbs, entryAction, initialSelection, jumpToLetter, moveSelection, parentPath, typedFilter, typedOutcome, visibleEntries } from './fileBrowser';

const entry = (name: string, kind: 'folder' | 'file' = 'file', readable = true): FolderEntryView => ({ name, kind, size: 0, modified: '', link: false, readable });
const list = [entry('Projects', 'folder'), entry('locked', 'folder', false), entry('talk.mp4'), entry('Teaser.MOV'), entry('secret.mp4', 'file', false)];

describe('crumbs and parents', () => {
  it.each([
    ['/', [['/', '/']], '/'],
    ['/home', [['/', '/'], ['home', '/home']], '/'],
    ['/home/ana/Vídeos', [['/', '/'], ['home', '/home'], ['ana', '/home/ana'], ['Vídeos', '/home/ana/Vídeos']], '/home/ana'],
    ['/a//b/', [['/', '/'], ['a', '/a'], ['b', '/a/b']], '/a'],
  ])('%s', (path, want, parent) => {
    expect(crumbs(path).map((c) => [c.label, c.path])).toEqual(want);
    expect(parentPath(path)).toBe(parent);
  });
});

describe('typing in the path field', () => {
  it.each([
    ['/v', '/v/', ''],
    ['/v', '/v/te', 'te'],
    ['/', '/ho', 'ho'],
    ['/v', '/v/sub/x', ''], // another folder: the list stays whole
    ['/v', '/elsewhere/x.mp4', ''],
  ])('in %s, %s filters by %j', (folder, typed, want) => {
    expect(typedFilter(folder, typed)).toBe(want);
  });

  it('filters by the start of the name in any letter case', () => {
    expect(visibleEntries(list, 't').map((e) => e.name)).toEqual(['talk.mp4', 'Teaser.MOV']);
    expect(visibleEntries(list, 'TE').map((e) => e.name)).toEqual(['Teaser.MOV']);
    expect(visibleEntries(list, '')).toHaveLength(list.length);
  });

  it.each([
    ['a folder opens', { ok: true as const, path: '/v/sub', file: '' }, { type: 'open', path: '/v/sub' }],
    ['a file is picked, any extension', { ok: true as const, path: '/v', file: 'notes.txt' }, { type: 'pick', path: '/v/notes.txt' }],
    ['a missing full path goes to the caller as typed', { ok: false as const, error: 'list folder: /nowhere/x.mp4: no such file or folder' }, { type: 'pick', path: '/nowhere/x.mp4' }],
    ['an unreadable folder is shown', { ok: false as const, error: 'list folder: /root: permission denied: this folder cannot be read' }, { type: 'error', error: 'list folder: /root: permission denied: this folder cannot be read' }],
  ])('%s', (_name, answer, want) => {
    expect(typedOutcome('video', ' /nowhere/x.mp4 ', answer)).toEqual(want);
  });

  it('a file typed into a folder field opens its folder', () => {
    expect(typedOutcome('folder', '/v/a.mp4', { ok: true, path: '/v', file: 'a.mp4' })).toEqual({ type: 'open', path: '/v' });
  });

  it('a relative path that does not exist is refused, not handed over', () => {
    const error = 'list folder: "x.mp4": not a full path (start it with / or ~)';
    expect(typedOutcome('video', 'x.mp4', { ok: false, error })).toEqual({ type: 'error', error });
  });
});

describe('acting on an entry', () => {
  it.each([
    ['video', 0, 'open'],
    ['video', 1, 'none'], // a folder that cannot be read
    ['video', 2, 'pick'],
    ['video', 4, 'none'], // a file that cannot be read
    ['folder', 0, 'open'],
    ['folder', 2, 'none'], // folder fields pick the folder itself
    ['font', 2, 'none'],
    ['video', 99, 'none'],
  ] as const)('%s field, row %i: %s', (kind, index, want) => {
    expect(entryAction(list[index], kind)).toBe(want);
  });
});

describe('keyboard selection', () => {
  it.each([
    [-1, 'ArrowDown', 0],
    [-1, 'ArrowUp', 24],
    [0, 'ArrowUp', 0],
    [3, 'ArrowDown', 4],
    [24, 'ArrowDown', 24],
    [3, 'Home', 0],
    [3, 'End', 24],
    [3, 'PageDown', 13],
    [20, 'PageDown', 24],
    [3, 'PageUp', 0],
    [-1, 'PageDown', 9],
    [99, 'ArrowDown', 0], // a selection past a shortened list starts again
  ] as const)('from %i, %s gives %i', (from, key, want) => {
    expect(moveSelection(from, 25, key)).toBe(want);
  });

  it('an empty list selects nothing', () => {
    expect(moveSelection(0, 0, 'ArrowDown')).toBe(-1);
  });

  it('a letter jumps to the next name starting with it, wrapping', () => {
    expect(jumpToLetter(list, -1, 't')).toBe(2);
    expect(jumpToLetter(list, 2, 'T')).toBe(3);
    expect(jumpToLetter(list, 3, 't')).toBe(2);
    expect(jumpToLetter(list, 3, 'z')).toBe(3);
  });

  it('a new listing selects the named file, else the folder we came up from', () => {
    expect(initialSelection(list, 'talk.mp4', '')).toBe(2);
    expect(initialSelection(list, '', 'Projects')).toBe(0);
    expect(initialSelection(list, '', '')).toBe(-1);
    expect(initialSelection(list, 'gone.mp4', '')).toBe(-1);
  });
});
