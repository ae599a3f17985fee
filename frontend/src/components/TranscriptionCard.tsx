import { useEffect, useState } from 'react';
import { Link } from 'react-router';
import { Camera, Clock, Music2, SquarePlay, Trash2 } from 'lucide-react';
import { DeleteTranscriptionHistory, ListCutsForHistory, type HistoryItemView } from '@/bridge';
import { useLocale } from '@/stores/LocaleProvider';
import { formatDate, formatShortDuration, formatTime } from '@/lib/format';
import { baseName, cn, stripExtension } from '@/lib/utils';
import { SourceVideoCard } from './SourceVideoCard';
import { ConfirmDialog } from './ConfirmDialog';
import { Tooltip } from './ui/tooltip';
import { logFailure } from '@/lib/failures';

const PLATFORMS = [
  { id: 'instagram', short: 'IG', icon: Camera },
  { id: 'tiktok', short: 'TT', icon: Music2 },
  { id: 'youtube_shorts', short: 'YT', icon: SquarePlay },
] as const;

export function TranscriptionCard({ item, onDeleted }: { item: HistoryItemView; onDeleted: () => void }) {
  const { t, locale } = useLocale();
  const [counts, setCounts] = useState<Record<string, number>>({});
  const [confirm, setConfirm] = useState(false);

  useEffect(() => {
    let alive = true;
    ListCutsForHistory(item.id)
      .then((cuts) => {
        const next: Record<string, number> = {};
        for (const c of cuts) if (c.success) next[c.platform] = (next[c.platform] ?? 0) + (c.files?.length ?? 0);
        if (alive) setCounts(next);
      })
      // The card then shows no clip counts; opening the transcription shows the clips and any error.
      .catch((err: unknown) => logFailure('count rendered clips', err));
    return () => {
      alive = false;
    };
  }, [item.id]);

  const name = stripExtension(baseName(item.sourceFilePath));
  return (
    <div className="group relative overflow-hidden rounded-xl border bg-card shadow-sm transition-all hover:-translate-y-0.5 hover:border-primary/40 hover:shadow-lg" data-testid="transcription-card">
      <Link to={'/history/' + item.id} className="block">
        <SourceVideoCard path={item.sourceFilePath} compact allowGenerate className="rounded-none" />
      </Link>
      <Link to={'/history/' + item.id} className="block space-y-2 p-3.5">
        <p className="truncate text-sm font-semibold" title={name}>
          {name}
        </p>
        {item.preview && <p className="line-clamp-2 text-xs leading-relaxed text-muted-foreground">{item.preview}</p>}
        {/* Time and length tell apart transcriptions of the same file; the badges wrap rather than clip. */}
        <div className="flex flex-wrap items-center gap-x-2 gap-y-1 font-mono text-[11px] text-muted-foreground">
          <span className="whitespace-nowrap">{formatDate(locale, item.createdAt)}</span>
          <span className="whitespace-nowrap">{formatTime(locale, item.createdAt)}</span>
          {(item.durationMs ?? 0) > 0 && (
            <span className="inline-flex items-center gap-1 whitespace-nowrap">
              <Clock className="h-3 w-3" aria-hidden />
              {formatShortDuration(item.durationMs ?? 0)}
            </span>
          )}
        </div>
        <div className="flex flex-wrap items-center gap-1">
          <span className="flex flex-wrap gap-1">
            {PLATFORMS.map((p) => {
              const n = counts[p.id] ?? 0;
              const Icon = p.icon;
              return (
                <span key={p.id} className={cn('inline-flex items-center gap-0.5 whitespace-nowrap rounded bg-muted px-1 py-0.5 font-mono text-[10px] font-medium', n === 0 ? 'text-muted-foreground' : 'text-foreground')}>
                  <Icon className="h-3 w-3" />
                  {p.short} {n}
                </span>
              );
            })}
          </span>
        </div>
      </Link>
      <Tooltip content={t('transcriptions.deleteOneConfirm')}>
        <button
          onClick={() => setConfirm(true)}
          className="absolute right-2 top-2 rounded-md bg-black/55 p-1.5 text-white opacity-0 backdrop-blur transition-opacity hover:bg-destructive group-hover:opacity-100 focus-visible:opacity-100"
          aria-label={t('transcriptions.deleteOneConfirm')}
          data-testid="delete-transcription"
        >
          <Trash2 className="h-3.5 w-3.5" />
        </button>
      </Tooltip>
      <ConfirmDialog
        open={confirm}
        onOpenChange={setConfirm}
        title={t('transcriptions.deleteOneConfirmTitle')}
        description={t('transcriptions.deleteOneConfirmDescription')}
        confirmLabel={t('transcriptions.deleteOneConfirm')}
        cancelLabel={t('transcriptions.deleteOneCancel')}
        destructive
        errorPrefix={t('transcriptions.deleteError')}
        onConfirm={async () => {
          await DeleteTranscriptionHistory(item.id);
          onDeleted();
        }}
      />
    </div>
  );
}
