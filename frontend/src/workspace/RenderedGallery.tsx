import { useEffect, useMemo, useState } from 'react';
import { Check, Copy, FolderOpen, Search, Star, Trash2, X } from 'lucide-react';
import { DeleteAllCutsForHistory, DeleteCutFile, ListCutsForHistory, RevealFileInFinder } from '@/bridge';
import type { ClipLoudness, HistoryCutView } from '@/bridge/types';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { RenderedClipCard } from '@/components/RenderedClipCard';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { platformLabel } from '@/lib/cutJobs';
import { errorText } from '@/lib/errors';
import { formatDateTime } from '@/lib/format';
import { loudnessFigures } from '@/lib/clipLoudness';
import { baseName, cn, copyText } from '@/lib/utils';
import {
  clearClipMeta, groupRecords, platformBadge, readClipMeta, subtitlesFor, totalFiles, updateClipMeta, withoutFile, writeClipMeta, type ClipMeta, type ClipMetaMap,
} from '@/lib/workspace/gallery';
import { useLocale } from '@/stores/LocaleProvider';
import { CardGrid } from './CardGrid';
import { DescriptionEditor } from './DescriptionEditor';
import { SubtitleDownloads } from './SubtitleDownloads';
import { Switch } from './Switch';
import { reportFailure } from '@/lib/failures';

export function RenderedGallery({ historyId, reloadKey, onReload }: { historyId: string; reloadKey: number; onReload: () => void }) {
  const { t, locale } = useLocale();
  const [records, setRecords] = useState<HistoryCutView[] | null>(null);
  const [error, setError] = useState('');
  const [meta, setMeta] = useState<ClipMetaMap>(() => readClipMeta(historyId));
  const [query, setQuery] = useState('');
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [deleting, setDeleting] = useState<string | null>(null);
  const [deleteAll, setDeleteAll] = useState(false);
  const [actionError, setActionError] = useState('');

  useEffect(() => {
    let alive = true;
    // A reload keeps the cards on screen until the new list arrives; placeholders show only at first.
    setError('');
    ListCutsForHistory(historyId)
      .then((r) => alive && setRecords(r))
      .catch((err) => {
        if (!alive) return;
        setError(errorText(err));
        setRecords([]);
      });
    return () => {
      alive = false;
    };
  }, [historyId, reloadKey]);

  useEffect(() => setRecords(null), [historyId]);
  useEffect(() => setMeta(readClipMeta(historyId)), [historyId, reloadKey]);

  const changeMeta = (path: string, change: ClipMeta) => {
    setMeta((m) => {
      const next = updateClipMeta(m, path, change);
      writeClipMeta(historyId, next);
      return next;
    });
  };

  const groups = useMemo(
    () => groupRecords(records ?? [], meta, query, favoritesOnly).filter((g) => g.files.length > 0 || g.failed.length > 0),
    [records, meta, query, favoritesOnly],
  );
  const filtering = query.trim() !== '' || favoritesOnly;
  const total = totalFiles(records ?? []);

  return (
    <section className="space-y-4" data-testid="rendered-gallery">
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="mr-auto text-base font-semibold">
          {t('transcription.cutsTitle')} <span className="font-mono text-sm text-muted-foreground">({total})</span>
        </h2>
        <Button size="sm" variant="outline" onClick={() => setDeleteAll(true)} disabled={!records || records.length === 0}>
          <Trash2 />
          {t('transcription.deleteAllCuts')}
        </Button>
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <div className="relative min-w-[200px] flex-1">
          <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <Input value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t('rendered.filter.search')} aria-label={t('rendered.filter.search')} className="pl-8" />
        </div>
        <label className="flex items-center gap-2 text-sm">
          <Switch checked={favoritesOnly} onCheckedChange={setFavoritesOnly} aria-label={t('rendered.filter.favoritesOnly')} />
          {t('rendered.filter.favoritesOnly')}
        </label>
      </div>
      {(error || actionError) && (
        <div className="flex items-start gap-3 rounded-lg border border-destructive/30 bg-destructive/5 px-4 py-3 text-sm text-destructive" role="alert">
          <span className="flex-1 break-words">{error ? `${t('historyDetail.cutsError')} ${error}` : actionError}</span>
          <button onClick={() => (error ? setError('') : setActionError(''))} aria-label={t('transcription.openai.dismiss')} className="rounded p-1 hover:bg-destructive/10">
            <X className="h-4 w-4" />
          </button>
        </div>
      )}
      {records === null ? (
        <div className="grid gap-3" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(160px, 1fr))' }} aria-busy="true">
          {Array.from({ length: 6 }, (_, i) => (
            <div key={i} className="aspect-[9/16] animate-pulse rounded-lg bg-muted" data-testid="gallery-placeholder" />
          ))}
        </div>
      ) : groups.length === 0 ? (
        <p className="rounded-xl border border-dashed px-6 py-12 text-center text-sm text-muted-foreground">
          {total > 0 && filtering ? t(favoritesOnly && !query.trim() ? 'rendered.filter.favoritesOnly' : 'rendered.filter.search') : t('historyDetail.noCutsYet')}
        </p>
      ) : (
        groups.map((g) => (
          <div key={g.platform} className="space-y-2" data-testid={`gallery-group-${g.platform}`}>
            <h3 className="text-sm font-semibold">
              {g.platform === 'other' ? t('rendered.group.other') : platformLabel(g.platform)}{' '}
              <span className="font-mono text-xs text-muted-foreground">
                ({g.files.length}
                {g.files.length !== g.total ? `/${g.total}` : ''})
              </span>
            </h3>
            <CardGrid
              rows={g.files}
              minWidth={160}
              renderCard={({ path, record }) => (
                <RenderedFile
                  key={path}
                  path={path}
                  subtitles={subtitlesFor(record, path)}
                  label={record.labels?.[path]}
                  loudness={record.loudness?.[path]}
                  platform={g.platform === 'other' ? '' : record.platform.trim()}
                  meta={meta[path]}
                  onMeta={(c) => changeMeta(path, c)}
                  onDelete={() => setDeleting(path)}
                />
              )}
            />
            {g.failed.map((r) => (
              <FailedRecord key={r.id} record={r} when={formatDateTime(locale, r.createdAt)} />
            ))}
          </div>
        ))
      )}
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={t('transcription.deleteCutFileConfirmTitle')}
        description={`${baseName(deleting ?? '')} — ${t('transcription.deleteCutFileConfirmDescription')}`}
        confirmLabel={t('transcription.deleteCutFile')}
        cancelLabel={t('common.cancel')}
        destructive
        errorPrefix={t('transcription.deleteAllCutsError')}
        onConfirm={async () => {
          const path = deleting ?? '';
          await DeleteCutFile(historyId, path);
          setRecords((r) => withoutFile(r ?? [], path));
          changeMeta(path, { isFavorite: false, description: '' });
          onReload();
        }}
      />
      <ConfirmDialog
        open={deleteAll}
        onOpenChange={setDeleteAll}
        title={t('transcription.deleteAllCutsConfirmTitle')}
        description={t('transcription.deleteAllCutsConfirmDescription')}
        confirmLabel={t('transcription.deleteAllCutsConfirm')}
        cancelLabel={t('transcription.deleteAllCutsCancel')}
        destructive
        errorPrefix={t('transcription.deleteAllCutsError')}
        onConfirm={async () => {
          await DeleteAllCutsForHistory(historyId);
          clearClipMeta(historyId);
          setMeta({});
          onReload();
        }}
      />
    </section>
  );
}

function RenderedFile({
  path, subtitles, label, loudness, platform, meta, onMeta, onDelete,
}: {
  path: string;
  subtitles: { srt?: string; vtt?: string };
  label?: { title: string; description: string };
  loudness?: ClipLoudness;
  platform: string;
  meta?: ClipMeta;
  onMeta: (c: ClipMeta) => void;
  onDelete: () => void;
}) {
  const { t } = useLocale();
  const [copied, setCopied] = useState(false);
  const name = baseName(path);
  return (
    <div className="group relative space-y-1.5" data-testid="rendered-file" data-path={path}>
      <div className="relative">
        <RenderedClipCard
          path={path}
          loudness={loudness}
          actions={
            // Shown while the tile is hovered or holds the focus, below the download link.
            <div className="flex flex-col gap-1 opacity-0 transition-opacity focus-within:opacity-100 group-hover:opacity-100">
              <IconAction
                label={copied ? t('common.copied') : t('rendered.card.copyPath')}
                onClick={async () => {
                  if (await copyText(path)) {
                    setCopied(true);
                    setTimeout(() => setCopied(false), 2000);
                  }
                }}
              >
                {copied ? <Check className="h-3.5 w-3.5 text-success" /> : <Copy className="h-3.5 w-3.5" />}
              </IconAction>
              <IconAction label={t('cut.revealInFinder')} onClick={() => RevealFileInFinder(path).catch((err: unknown) => reportFailure('failure.revealFile', err))}>
                <FolderOpen className="h-3.5 w-3.5" />
              </IconAction>
              <IconAction label={t('transcription.deleteCutFile')} onClick={onDelete} destructive>
                <Trash2 className="h-3.5 w-3.5" />
              </IconAction>
            </div>
          }
        />
        <span className="absolute left-2 top-2 rounded bg-black/60 px-1.5 py-0.5 font-mono text-[10px] font-semibold text-white">{platformBadge(platform)}</span>
      </div>
      <div className="flex items-start gap-1">
        <div className="min-w-0 flex-1">
          {label?.title && (
            <p className="line-clamp-2 text-sm font-medium leading-snug" data-testid="rendered-title">
              {label.title}
            </p>
          )}
          {label?.description && <p className="line-clamp-2 text-xs text-muted-foreground">{label.description}</p>}
          <p className={cn('truncate font-mono text-[11px]', label?.title && 'text-muted-foreground')} title={name}>
            {name}
          </p>
          <LoudnessLine loudness={loudness} />
        </div>
        <button
          type="button"
          aria-label={t(meta?.isFavorite ? 'draft.card.unfavorite' : 'draft.card.favorite')}
          aria-pressed={meta?.isFavorite === true}
          onClick={() => onMeta({ isFavorite: !meta?.isFavorite })}
          className="rounded p-0.5 hover:bg-accent"
        >
          <Star className={cn('h-4 w-4', meta?.isFavorite ? 'fill-favourite text-favourite' : 'text-muted-foreground')} />
        </button>
      </div>
      <SubtitleDownloads srt={subtitles.srt} vtt={subtitles.vtt} />
      <DescriptionEditor value={meta?.description ?? ''} placeholder={t('rendered.card.descriptionPlaceholder')} onChange={(text) => onMeta({ description: text })} />
    </div>
  );
}

function IconAction({ label, onClick, children, destructive }: { label: string; onClick: () => void; children: React.ReactNode; destructive?: boolean }) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      onClick={(e) => {
        e.stopPropagation();
        onClick();
      }}
      className={cn('rounded-md bg-black/60 p-1.5 text-white shadow hover:bg-black/80', destructive && 'hover:bg-destructive')}
    >
      {children}
    </button>
  );
}

function FailedRecord({ record, when }: { record: HistoryCutView; when: string }) {
  const { t } = useLocale();
  const [copied, setCopied] = useState(false);
  return (
    <div className="space-y-2 rounded-lg border border-destructive/30 bg-destructive/5 p-3" data-testid="failed-record">
      <p className="font-mono text-[11px] text-muted-foreground">{when}</p>
      <textarea readOnly value={record.error} className="scrollbar-thin h-20 w-full resize-none rounded-md border bg-background/60 p-2 font-mono text-xs" />
      <Button
        size="sm"
        variant="outline"
        onClick={async () => {
          if (await copyText(record.error)) {
            setCopied(true);
            setTimeout(() => setCopied(false), 2000);
          }
        }}
      >
        {copied ? <Check className="text-success" /> : <Copy />}
        {copied ? t('common.copied') : t('common.copyError')}
      </Button>
    </div>
  );
}

/** The clip's measured loudness under its name, when the record has it. */
function LoudnessLine({ loudness }: { loudness?: ClipLoudness }) {
  const { t } = useLocale();
  const figures = loudnessFigures(loudness);
  if (!figures) return null;
  return (
    <p className="truncate text-[11px] text-muted-foreground" data-testid="rendered-loudness">
      {t('clip.loudness.value', figures)}
    </p>
  );
}
