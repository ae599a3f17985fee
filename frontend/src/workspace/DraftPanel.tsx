import { useMemo, useRef, useState, type ReactNode } from 'react';
import { Combine, Search, Trash2 } from 'lucide-react';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { Button } from '@/components/ui/button';
import { Input } from '@/components/ui/input';
import { Spinner } from '@/components/ui/spinner';
import { effectOrNone } from '@/lib/workspace/draft';
import { readAutoFrameNewCuts, writeAutoFrameNewCuts } from '@/lib/autoFrame';
import { matchesFilter, mergeRows, orderRows, rowKey, type CutRow } from '@/lib/workspace/rows';
import { useT } from '@/stores/LocaleProvider';
import { CardGrid } from './CardGrid';
import { DraftCard, type DraftCardActions } from './DraftCard';
import { Switch } from './Switch';
import type { CardRenders } from './useCardRenders';
import type { ListTab, WorkspaceModel } from './useWorkspace';
import type { CardRenderState } from '@/lib/workspace/render';

const IDLE: CardRenderState = { status: 'idle' };

interface Props {
  tab: ListTab;
  rows: CutRow[];
  ws: WorkspaceModel;
  renders: CardRenders;
  onOpen: (row: CutRow) => void;
  /** Removes stored editor states of rows that left the list. */
  onRowsRemoved: (rows: CutRow[]) => void;
  emptyText: string;
  /** More controls in the header, before "Render all". */
  headerExtra?: ReactNode;
  /** The focus x the row's editor state starts with, when it has keyframes. */
  editorFocusOf?: (key: string) => number | undefined;
}

export function DraftPanel({ tab, rows, ws, renders, onOpen, onRowsRemoved, emptyText, headerExtra, editorFocusOf }: Props) {
  const t = useT();
  const [selected, setSelected] = useState<string[]>([]);
  const [query, setQuery] = useState('');
  const [favoritesOnly, setFavoritesOnly] = useState(false);
  const [byTime, setByTime] = useState(false);
  const [autoFrame, setAutoFrame] = useState(() => readAutoFrameNewCuts());
  const [confirm, setConfirm] = useState<'selected' | 'all' | null>(null);
  const detail = ws.detail;

  const presentKeys = useMemo(() => new Set(rows.map(rowKey)), [rows]);
  const selection = selected.filter((k) => presentKeys.has(k));
  const shown = orderRows(rows, byTime).filter((r) => matchesFilter(r, query, favoritesOnly));
  const noPlatform = ws.platforms.length === 0;
  const all = renders.renderAll;

  // The cards' actions stay the same object and reach the newest state through a ref, so a card
  // renders again only when its own data changes.
  const latest = useRef({ ws, renders, onOpen, presentKeys });
  latest.current = { ws, renders, onOpen, presentKeys };
  const actions = useMemo<DraftCardActions>(
    () => ({
      select(row, on) {
        const key = rowKey(row);
        setSelected((s) => (on ? [...s.filter((k) => latest.current.presentKeys.has(k)), key] : s.filter((k) => k !== key)));
      },
      open: (row) => latest.current.onOpen(row),
      update: (row, next) => latest.current.ws.ops.rowUpdated(row, next),
      render: (row) => void latest.current.renders.renderRow(row),
    }),
    [],
  );

  if (!detail) return null;

  const merge = () => {
    const picked = rows.filter((r) => selection.includes(rowKey(r)));
    if (picked.length < 2) return;
    ws.ops.mergeRows(picked, mergeRows(picked));
    setSelected([]);
  };

  const renderAllLabel = all.status === 'rendering' ? t('draft.panel.renderingAll') : all.status === 'done' ? t('draft.panel.allDone') : t('draft.panel.renderAll');

  return (
    <section className="space-y-4" data-testid={`draft-panel-${tab}`}>
      <div className="flex flex-wrap items-center gap-2">
        <h2 className="mr-auto text-base font-semibold">
          {t('draft.panel.title')} <span className="font-mono text-sm text-muted-foreground">({rows.length})</span>
        </h2>
        {selection.length >= 2 && (
          <Button size="sm" variant="outline" onClick={merge} disabled={renders.anyRendering}>
            <Combine />
            {t('draft.panel.mergeSelected', { count: selection.length })}
          </Button>
        )}
        {headerExtra}
        <Button size="sm" onClick={() => renders.renderRows(rows)} disabled={renders.anyRendering || noPlatform || rows.length === 0}>
          {all.status === 'rendering' && <Spinner />}
          {renderAllLabel}
        </Button>
        <Button size="sm" variant="outline" onClick={() => setConfirm(selection.length > 0 ? 'selected' : 'all')} disabled={rows.length === 0}>
          <Trash2 />
          {selection.length > 0 ? t('draft.panel.deleteSelected', { count: selection.length }) : t('draft.panel.deleteAll')}
        </Button>
      </div>
      {all.status === 'error' && (
        <p className="rounded-md border border-destructive/30 bg-destructive/5 px-3 py-2 text-sm text-destructive" role="alert">
          {all.error}
        </p>
      )}
      <div className="flex flex-wrap items-center gap-3">
        <div className="relative min-w-[200px] flex-1">
          <Search className="pointer-events-none absolute left-2.5 top-1/2 h-4 w-4 -translate-y-1/2 text-muted-foreground" />
          <Input value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t('draft.filter.search')} aria-label={t('draft.filter.search')} className="pl-8" />
        </div>
        <label className="flex items-center gap-2 text-sm">
          <Switch checked={favoritesOnly} onCheckedChange={setFavoritesOnly} aria-label={t('draft.filter.favoritesOnly')} />
          {t('draft.filter.favoritesOnly')}
        </label>
        <label className="flex items-center gap-2 text-sm">
          <Switch checked={byTime} onCheckedChange={setByTime} aria-label={t('draft.filter.sortByTime')} />
          {t('draft.filter.sortByTime')}
        </label>
        <label className="flex items-center gap-2 text-sm" title={t('reframe.settingHint')}>
          <Switch
            checked={autoFrame}
            onCheckedChange={(on) => {
              setAutoFrame(on);
              writeAutoFrameNewCuts(on);
            }}
            aria-label={t('reframe.setting')}
            data-testid="auto-frame-new-cuts"
          />
          {t('reframe.setting')}
        </label>
      </div>
      {rows.length === 0 ? (
        <p className="rounded-xl border border-dashed px-6 py-12 text-center text-sm text-muted-foreground">{emptyText}</p>
      ) : shown.length === 0 ? (
        <p className="rounded-xl border border-dashed px-6 py-12 text-center text-sm text-muted-foreground">
          {favoritesOnly && !query.trim() ? t('draft.filter.favoritesOnly') : t('draft.filter.search')}
        </p>
      ) : (
        <CardGrid
          rows={shown}
          renderCard={(row) => {
            const key = rowKey(row);
            return (
              <DraftCard
                key={key}
                row={row}
                sourcePath={detail.sourceFilePath}
                previewBase={ws.previewBase}
                effectStart={effectOrNone(detail.cutOptions?.cutEffectStart)}
                effectEnd={effectOrNone(detail.cutOptions?.cutEffectEnd)}
                render={renders.states[key] ?? IDLE}
                progress={renders.progressOf(key)}
                framing={renders.framing.has(key)}
                autoFramed={renders.autoFramed.has(key)}
                // The editor's keyframes are the latest word; else where an auto-framed render put the crop.
                focusX={editorFocusOf?.(key) ?? renders.framedFocus.get(key)}
                selected={selection.includes(key)}
                selectDisabled={renders.anyRendering}
                renderDisabled={noPlatform}
                actions={actions}
              />
            );
          }}
        />
      )}
      <ConfirmDialog
        open={confirm !== null}
        onOpenChange={(o) => !o && setConfirm(null)}
        title={confirm === 'selected' ? t('draft.panel.deleteSelectedConfirmTitle', { count: selection.length }) : t('draft.panel.deleteAllConfirmTitle')}
        description={confirm === 'selected' ? t('draft.panel.deleteSelectedConfirmDescription') : t('draft.panel.deleteAllConfirmDescription')}
        confirmLabel={confirm === 'selected' ? t('draft.panel.deleteSelectedConfirm') : t('draft.panel.deleteAllConfirm')}
        cancelLabel={t('draft.panel.deleteAllCancel')}
        destructive
        onConfirm={async () => {
          if (confirm === 'selected') {
            const removed = rows.filter((r) => selection.includes(rowKey(r)));
            ws.ops.deleteRows(removed);
            onRowsRemoved(removed);
          } else {
            onRowsRemoved(ws.ops.clearTab(tab));
          }
          setSelected([]);
        }}
      />
    </section>
  );
}
