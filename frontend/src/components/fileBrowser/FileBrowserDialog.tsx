// The in-page file browser: breadcrumbs, a path field that still takes a typed path (and filters
// the list by a name typed after the folder), the folder's entries, and the choice.
import { useEffect, useMemo, useRef, useState } from 'react';
import { RememberFolder } from '@/bridge';
import type { BrowseKind } from '@/bridge/types';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { crumbs, entryAction, folderText, initialSelection, joinPath, parentPath, picksFolder, typedFilter, typedOutcome, visibleEntries } from '@/lib/fileBrowser';
import { useT } from '@/stores/LocaleProvider';
import { BrowserBar } from './BrowserBar';
import { FolderList } from './FolderList';
import { useFolderListing } from './useFolderListing';

export interface BrowseRequest {
  kind: BrowseKind;
  title: string;
  /** The confirm button of file fields; folder fields say "Choose this folder". */
  confirmLabel?: string;
  /** Where to open: a folder, or a file (its folder, with the file selected); else the kind's start folder. */
  initialPath?: string;
}

interface Props {
  request: BrowseRequest | null;
  onDone: (path: string) => void;
}

export function FileBrowserDialog({ request, onDone }: Props) {
  return (
    <Dialog open={request !== null} onOpenChange={(open) => !open && onDone('')}>
      <DialogContent className="max-w-3xl gap-3" data-testid="file-browser">
        {request && <Browser key={request.kind + (request.initialPath ?? '')} request={request} onDone={onDone} />}
      </DialogContent>
    </Dialog>
  );
}

function Browser({ request, onDone }: { request: BrowseRequest; onDone: (path: string) => void }) {
  const t = useT();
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
    RememberFolder(kind, path).catch(() => {});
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

  return (
    <>
      <DialogTitle>{request.title}</DialogTitle>
      <DialogDescription>{t(`fileBrowser.accepts.${kind}`)}</DialogDescription>
      <BrowserBar folder={folder} canGoUp={!!listing?.parent} home={listing?.home ?? ''} loading={loading} onUp={up} onGo={(p) => void go(p)} />
      <form
        className="flex items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label htmlFor="file-browser-path" className="text-sm font-medium">
          {t('fileBrowser.path')}
        </label>
        <Input
          id="file-browser-path"
          autoFocus
          value={typed}
          onChange={(e) => onTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown') {
              e.preventDefault();
              setSelected((s) => (s < 0 ? 0 : s));
              listRef.current?.focus();
            }
          }}
          spellCheck={false}
          autoComplete="off"
          className="font-mono text-[13px]"
          data-testid="path-prompt-input"
        />
      </form>
      <FolderList
        entries={shown}
        kind={kind}
        selected={selected}
        emptyText={filter ? t('fileBrowser.noMatch') : t('fileBrowser.empty')}
        listRef={listRef}
        onSelect={setSelected}
        onAct={act}
        onUp={up}
      />
      {error && (
        <p className="text-sm text-destructive" role="alert" data-testid="file-browser-error">
          {error}
        </p>
      )}
      <div className="flex flex-wrap items-center gap-3">
        <div className="flex min-w-0 flex-1 flex-wrap items-center gap-3">
          <label className="flex items-center gap-2 text-sm">
            <Checkbox
              checked={showHidden}
              onCheckedChange={(v) => {
                setShowHidden(v === true);
                if (listing) void go(folder, '', v === true);
              }}
            />
            {t('fileBrowser.showHidden')}
          </label>
          {listing?.truncated && <span className="text-xs text-muted-foreground">{t('fileBrowser.truncated', { count: listing.entries?.length ?? 0 })}</span>}
          <span className="hidden text-xs text-muted-foreground lg:inline">{t('fileBrowser.keysHint')}</span>
        </div>
        <Button type="button" variant="outline" onClick={() => onDone('')}>
          {t('common.cancel')}
        </Button>
        <Button type="button" disabled={!canSubmit} onClick={() => void submit()} data-testid="path-prompt-submit">
          {picksFolder(kind) ? t('fileBrowser.chooseFolder') : (request.confirmLabel ?? t('fileBrowser.choose'))}
        </Button>
      </div>
    </>
  );
}
