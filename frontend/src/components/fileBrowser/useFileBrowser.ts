// State and actions of the in-page file browser: where it is, what is typed, what is selected,
// and what opening, going up and submitting do.
import { useEffect, useMemo, useRef, useState } from 'react';
import { RememberFolder } from '@/bridge';
import { crumbs, entryAction, folderText, initialSelection, joinPath, parentPath, picksFolder, typedFilter, typedOutcome, visibleEntries } from '@/lib/fileBrowser';
import type { BrowseRequest } from './FileBrowserDialog';
import { useFolderListing } from './useFolderListing';
import { logFailure } from '@/lib/failures';

export function useFileBrowser(request: BrowseRequest, onDone: (path: string) => void) {
  const { kind } = request;
  const [showHidden, setShowHidden] = useState(false);
  const { listing, loading, ask, open } = useFolderListing(kind, showHidden);
  const [typed, setTyped] = useState('');
  const [selected, setSelected] = useState(-1);
  const [error, setError] = useState('');
  const listRef = useRef<HTMLDivElement>(null);
  // Set once the user types: the first listing, arriving later, must not replace a typed path.
  const userTyped = useRef(false);

  const folder = listing?.path ?? '';
  const filter = listing ? typedFilter(folder, typed) : '';
  const shown = useMemo(() => visibleEntries(listing?.entries ?? [], filter), [listing, filter]);

  const go = async (path: string, cameFrom = '', hidden = showHidden, keepTyped = false) => {
    const answer = await open(path, hidden);
    if (!answer) return false;
    if (!answer.ok) {
      setError(answer.error);
      return false;
    }
    setError('');
    if (!(keepTyped && userTyped.current)) {
      userTyped.current = false;
      setTyped(folderText(answer.listing.path));
    }
    setSelected(initialSelection(answer.listing.entries ?? [], answer.listing.file, cameFrom));
    return true;
  };

  useEffect(() => {
    // A path that no longer opens falls back to the kind's start folder.
    void go(request.initialPath ?? '', '', showHidden, true).then((ok) => {
      if (!ok && request.initialPath) void go('', '', showHidden, true);
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const finish = (path: string) => {
    // Only the next start folder depends on this: a failure to remember changes nothing else.
    // Remembering the folder only saves a step next time.
    RememberFolder(kind, path).catch((err: unknown) => logFailure('remember folder', err));
    onDone(path);
  };

  const act = (index: number) => {
    const entry = shown[index];
    const action = entryAction(entry, kind);
    if (action === 'open') void go(joinPath(folder, entry.name));
    else if (action === 'pick') finish(joinPath(folder, entry.name));
  };

  const up = () => {
    if (!listing?.parent) return;
    const name = crumbs(folder).at(-1)?.label ?? '';
    void go(parentPath(folder), name);
  };

  const submit = async () => {
    if (!listing) return;
    const text = typed.trim();
    const atFolder = text === '' || text === folder || text === folderText(folder);
    if (atFolder) {
      if (picksFolder(kind)) finish(folder);
      else if (selected >= 0) act(selected);
      return;
    }
    if (filter && selected >= 0 && selected < shown.length) return act(selected);
    const answer = await ask(text);
    const outcome = typedOutcome(kind, text, answer.ok ? { ok: true, path: answer.listing.path, file: answer.listing.file } : answer);
    if (outcome.type === 'open') void go(outcome.path);
    else if (outcome.type === 'pick') finish(outcome.path);
    else setError(outcome.error);
  };

  const onTyped = (value: string) => {
    userTyped.current = true;
    setTyped(value);
    setError('');
    if (listing && typedFilter(folder, value)) setSelected(0);
  };

  const chosenFile = !picksFolder(kind) && entryAction(shown[selected], kind) === 'pick';
  const typedElsewhere = typed.trim() !== '' && typed.trim() !== folderText(folder) && typed.trim() !== folder;
  const canSubmit = !!listing && (picksFolder(kind) || chosenFile || typedElsewhere);


  const toggleHidden = (on: boolean) => {
    setShowHidden(on);
    if (listing) void go(folder, '', on);
  };

  return { kind, listing, loading, typed, selected, setSelected, error, showHidden, toggleHidden, listRef, folder, filter, shown, go, act, up, submit, onTyped, canSubmit };
}
