// The entries of one folder as a keyboard-driven list: arrows, Home/End and Page keys move, a
// letter jumps, Enter opens a folder or picks a file, Backspace goes up.
import { useEffect, useRef, type KeyboardEvent, type Ref } from 'react';
import { File, FileVideo, Folder, FolderLock, Image, Link2, Music, Type } from 'lucide-react';
import type { BrowseKind, FolderEntryView } from '@/bridge/types';
import { entryAction, jumpToLetter, moveSelection, type BrowserKey } from '@/lib/fileBrowser';
import { formatDateTime } from '@/lib/format';
import { formatBytes } from '@/lib/speechModels';
import { cn } from '@/lib/utils';
import { useLocale } from '@/stores/LocaleProvider';

const MOVES = new Set<string>(['ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

interface Props {
  entries: FolderEntryView[];
  kind: BrowseKind;
  selected: number;
  emptyText: string;
  listRef: Ref<HTMLDivElement>;
  onSelect: (index: number) => void;
  onAct: (index: number) => void;
  onUp: () => void;
}

function EntryIcon({ entry, kind }: { entry: FolderEntryView; kind: BrowseKind }) {
  const cls = 'h-4 w-4 shrink-0';
  if (entry.kind === 'folder') return entry.readable ? <Folder className={cn(cls, 'text-primary')} /> : <FolderLock className={cn(cls, 'text-muted-foreground')} />;
  if (kind === 'video' || kind === 'clip') return <FileVideo className={cls} />;
  if (kind === 'image' || kind === 'watermark') return <Image className={cls} />;
  if (kind === 'audio') return <Music className={cls} />;
  if (kind === 'font') return <Type className={cls} />;
  return <File className={cls} />;
}

function kindText(entry: FolderEntryView, t: (k: string) => string): string {
  if (entry.kind === 'folder') return t('fileBrowser.kindFolder');
  const dot = entry.name.lastIndexOf('.');
  return dot > 0 ? entry.name.slice(dot + 1).toUpperCase() : t('fileBrowser.kindFile');
}

export function FolderList({ entries, kind, selected, emptyText, listRef, onSelect, onAct, onUp }: Props) {
  const { locale, t } = useLocale();
  const rows = useRef<(HTMLDivElement | null)[]>([]);

  useEffect(() => {
    rows.current[selected]?.scrollIntoView({ block: 'nearest' });
  }, [selected, entries]);

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (MOVES.has(e.key)) {
      e.preventDefault();
      onSelect(moveSelection(selected, entries.length, e.key as BrowserKey));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      if (selected >= 0) onAct(selected);
    } else if (e.key === 'Backspace') {
      e.preventDefault();
      onUp();
    } else if (e.key.length === 1 && e.key !== ' ' && !e.ctrlKey && !e.metaKey && !e.altKey) {
      onSelect(jumpToLetter(entries, selected, e.key));
    }
  };

  return (
    <div className="overflow-hidden rounded-lg border">
      <div className="grid grid-cols-[minmax(0,1fr)_6rem_5.5rem_10.5rem] gap-3 border-b bg-muted/50 px-3 py-1.5 text-xs font-medium text-muted-foreground" aria-hidden>
        <span>{t('fileBrowser.colName')}</span>
        <span>{t('fileBrowser.colKind')}</span>
        <span className="text-right">{t('fileBrowser.colSize')}</span>
        <span>{t('fileBrowser.colModified')}</span>
      </div>
      <div
        ref={listRef}
        role="listbox"
        tabIndex={0}
        aria-label={t('fileBrowser.listLabel')}
        aria-activedescendant={selected >= 0 ? `fb-row-${selected}` : undefined}
        onKeyDown={onKeyDown}
        data-testid="file-browser-list"
        className="h-[min(46vh,400px)] overflow-y-auto py-1 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-inset focus-visible:ring-ring"
      >
        {entries.length === 0 && <p className="px-3 py-8 text-center text-sm text-muted-foreground">{emptyText}</p>}
        {entries.map((entry, i) => {
          const action = entryAction(entry, kind);
          return (
            <div
              key={entry.name}
              id={`fb-row-${i}`}
              ref={(el) => {
                rows.current[i] = el;
              }}
              role="option"
              aria-selected={i === selected}
              aria-disabled={action === 'none' || undefined}
              title={entry.readable ? entry.name : `${entry.name} — ${t('fileBrowser.unreadable')}`}
              onClick={() => onSelect(i)}
              onDoubleClick={() => onAct(i)}
              className={cn(
                'grid cursor-default select-none grid-cols-[minmax(0,1fr)_6rem_5.5rem_10.5rem] items-center gap-3 px-3 py-1.5 text-sm',
                i === selected ? 'bg-primary/15 text-foreground' : 'hover:bg-muted/60',
                action === 'none' && 'text-muted-foreground',
              )}
            >
              <span className="flex min-w-0 items-center gap-2">
                <EntryIcon entry={entry} kind={kind} />
                <span className="truncate">{entry.name}</span>
                {entry.link && <Link2 className="h-3.5 w-3.5 shrink-0 text-muted-foreground" aria-label={t('fileBrowser.link')} />}
              </span>
              <span className="truncate text-xs text-muted-foreground">{kindText(entry, t)}</span>
              <span className="text-right font-mono text-xs text-muted-foreground">{entry.kind === 'folder' ? '—' : formatBytes(entry.size)}</span>
              <span className="truncate text-xs text-muted-foreground">{formatDateTime(locale, entry.modified)}</span>
            </div>
          );
        })}
      </div>
    </div>
  );
}
