// Find and replace over the transcript's words: whole-word and case options, the number of
// matches, and "Replace all", which reports how many it replaced.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Replace, X } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { cn } from '@/lib/utils';
import { findMatches, replaceAll, type FindOptions, type TranscriptWord, type WordEdit } from '@/lib/transcript/transcriptEdit';
import { useT } from '@/stores/LocaleProvider';

interface Props {
  words: readonly TranscriptWord[];
  busy: boolean;
  save(edits: WordEdit[]): Promise<boolean>;
  onHighlight(indices: ReadonlySet<number>): void;
  onClose(): void;
}

function Toggle({ on, label, onChange }: { on: boolean; label: string; onChange(on: boolean): void }) {
  return (
    <button
      type="button"
      aria-pressed={on}
      onClick={() => onChange(!on)}
      className={cn(
        'rounded-md border px-2 py-1 text-xs font-medium',
        on ? 'border-primary bg-primary/10 text-primary' : 'text-muted-foreground hover:text-foreground',
      )}
    >
      {label}
    </button>
  );
}

export function FindReplaceBar({ words, busy, save, onHighlight, onClose }: Props) {
  const t = useT();
  const [query, setQuery] = useState('');
  const [replacement, setReplacement] = useState('');
  const [opts, setOpts] = useState<FindOptions>({ wholeWord: true, caseSensitive: false });
  const [status, setStatus] = useState('');
  const findField = useRef<HTMLInputElement>(null);
  const matches = useMemo(() => findMatches(words, query, opts), [words, query, opts]);

  useEffect(() => findField.current?.focus(), []);
  useEffect(() => {
    const set = new Set<number>();
    for (const m of matches) for (let i = m.fromIndex; i < m.toIndex; i++) set.add(i);
    onHighlight(set);
  }, [matches, onHighlight]);
  useEffect(() => () => onHighlight(new Set()), [onHighlight]);

  const runReplaceAll = async () => {
    const { edits, count } = replaceAll(words, query, replacement, opts);
    if (count === 0) return;
    if (await save(edits)) setStatus(t('transcriptEdit.replaced', { count }));
  };

  const field = 'h-8 min-w-0 flex-1 rounded-md border bg-background px-2 text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring';
  return (
    <div
      className="mt-3 space-y-2 rounded-lg border bg-muted/40 p-3"
      role="search"
      aria-label={t('transcriptEdit.findReplace')}
      data-testid="transcript-find-bar"
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.preventDefault();
          onClose();
        }
      }}
    >
      <div className="flex flex-wrap items-center gap-2">
        <input
          ref={findField}
          className={field}
          value={query}
          placeholder={t('transcriptEdit.findPlaceholder')}
          aria-label={t('transcriptEdit.findPlaceholder')}
          data-testid="transcript-find"
          onChange={(e) => {
            setQuery(e.target.value);
            setStatus('');
          }}
        />
        <input
          className={field}
          value={replacement}
          placeholder={t('transcriptEdit.replacePlaceholder')}
          aria-label={t('transcriptEdit.replacePlaceholder')}
          data-testid="transcript-replace"
          onChange={(e) => setReplacement(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              void runReplaceAll();
            }
          }}
        />
        <Button size="sm" onClick={() => void runReplaceAll()} disabled={busy || matches.length === 0} data-testid="transcript-replace-all">
          <Replace />
          {t('transcriptEdit.replaceAll')}
        </Button>
        <Button variant="ghost" size="icon" onClick={onClose} aria-label={t('common.close')}>
          <X />
        </Button>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        <Toggle on={opts.wholeWord} label={t('transcriptEdit.wholeWord')} onChange={(wholeWord) => setOpts((o) => ({ ...o, wholeWord }))} />
        <Toggle on={opts.caseSensitive} label={t('transcriptEdit.matchCase')} onChange={(caseSensitive) => setOpts((o) => ({ ...o, caseSensitive }))} />
        <span className="ml-auto text-xs text-muted-foreground" aria-live="polite" data-testid="transcript-find-status">
          {status || (query.trim() ? t('transcriptEdit.matches', { count: matches.length }) : '')}
        </span>
      </div>
    </div>
  );
}
