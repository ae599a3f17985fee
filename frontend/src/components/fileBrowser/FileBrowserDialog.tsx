// The in-page file browser: breadcrumbs, a path field that still takes a typed path (and filters
// the list by a name typed after the folder), the folder's entries, and the choice.
import type { BrowseKind } from '@/bridge/types';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Input } from '@/components/ui/input';
import { picksFolder } from '@/lib/fileBrowser';
import { useT } from '@/stores/LocaleProvider';
import { BrowserBar } from './BrowserBar';
import { FolderList } from './FolderList';
import { useFileBrowser } from './useFileBrowser';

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
  const b = useFileBrowser(request, onDone);
  const { kind, listing, folder } = b;

  return (
    <>
      <DialogTitle>{request.title}</DialogTitle>
      <DialogDescription>{t(`fileBrowser.accepts.${kind}`)}</DialogDescription>
      <BrowserBar folder={folder} canGoUp={!!listing?.parent} home={listing?.home ?? ''} loading={b.loading} onUp={b.up} onGo={(p) => void b.go(p)} />
      <form
        className="flex items-center gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          void b.submit();
        }}
      >
        <label htmlFor="file-browser-path" className="text-sm font-medium">
          {t('fileBrowser.path')}
        </label>
        <Input
          id="file-browser-path"
          autoFocus
          value={b.typed}
          onChange={(e) => b.onTyped(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'ArrowDown') {
              e.preventDefault();
              b.setSelected((s) => (s < 0 ? 0 : s));
              b.listRef.current?.focus();
            }
          }}
          spellCheck={false}
          autoComplete="off"
          className="font-mono text-[13px]"
          data-testid="path-prompt-input"
        />
      </form>
      <FolderList
        entries={b.shown}
        kind={kind}
        selected={b.selected}
        emptyText={b.filter ? t('fileBrowser.noMatch') : t('fileBrowser.empty')}
        listRef={b.listRef}
        onSelect={b.setSelected}
        onAct={b.act}
        onUp={b.up}
      />
      {b.error && (
        <p className="text-sm text-destructive" role="alert" data-testid="file-browser-error">
          {b.error}
        </p>
      )}
      <div className="flex flex-wrap items-center gap-3">
        <div className="flex min-w-0 flex-1 flex-wrap items-center gap-3">
          <label className="flex items-center gap-2 text-sm">
            <Checkbox checked={b.showHidden} onCheckedChange={(v) => b.toggleHidden(v === true)} />
            {t('fileBrowser.showHidden')}
          </label>
          {listing?.truncated && <span className="text-xs text-muted-foreground">{t('fileBrowser.truncated', { count: listing.entries?.length ?? 0 })}</span>}
          <span className="hidden text-xs text-muted-foreground lg:inline">{t('fileBrowser.keysHint')}</span>
        </div>
        <Button type="button" variant="outline" onClick={() => onDone('')}>
          {t('common.cancel')}
        </Button>
        <Button type="button" disabled={!b.canSubmit} onClick={() => void b.submit()} data-testid="path-prompt-submit">
          {picksFolder(kind) ? t('fileBrowser.chooseFolder') : (request.confirmLabel ?? t('fileBrowser.choose'))}
        </Button>
      </div>
    </>
  );
}
