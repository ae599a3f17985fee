import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useLocation, useNavigate, useParams } from 'react-router';
import { ArrowLeft, Film, Pencil, Scissors, X } from 'lucide-react';
import { NotFoundState } from '@/components/NotFoundState';
import { PageLayout } from '@/components/layout/PageLayout';
import { SourceVideoCard } from '@/components/SourceVideoCard';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { CutEditor } from '@/editor/CutEditor';
import { defaultCutEditorState, readCutEditorState, removeCutEditorState, writeCutEditorState, type CutEditorState } from '@/lib/cutEditorState';
import { isMissingRecordError } from '@/lib/errors';
import { toShown } from '@/lib/transcript/shown';
import { baseName } from '@/lib/utils';
import { EditorStates } from '@/lib/workspace/editorStates';
import { firstFocusX } from '@/lib/autoFrame';
import { snapshotRows } from '@/lib/workspace/manualCut';
import { rowKey, type CutRow } from '@/lib/workspace/rows';
import type { WorkspaceTab } from '@/lib/workspace/tabs';
import { useLocale } from '@/stores/LocaleProvider';
import { DraftPanel } from '@/workspace/DraftPanel';
import { GenerateCuts } from '@/workspace/GenerateCuts';
import { ManualCutDialog } from '@/workspace/ManualCutDialog';
import { FormatBar } from '@/workspace/FormatBar';
import { PlatformBar } from '@/workspace/PlatformBar';
import { RenderedGallery } from '@/workspace/RenderedGallery';
import { TightenDrafts } from '@/workspace/tighten/TightenDrafts';
import { TranscriptPanel } from '@/workspace/TranscriptPanel';
import { useCardRenders } from '@/workspace/useCardRenders';
import { useRenderedCount } from '@/workspace/useRenderedCount';
import { useWorkspace } from '@/workspace/useWorkspace';
import { useCaptionDefault } from '@/workspace/useCaptionDefault';
import { DraftSaveState } from '@/workspace/DraftSaveState';

/** The workspace of one stored transcription: source, transcript, suggestions, drafts and clips. */
export function HistoryDetailScreen() {
  const { t } = useLocale();
  const navigate = useNavigate();
  const location = useLocation();
  const { id = '' } = useParams();
  const editorStates = useMemo(
    () =>
      new EditorStates<CutEditorState>({
        read: (key) => readCutEditorState(id, key),
        write: (key, state) => writeCutEditorState(id, key, state),
        remove: (key) => removeCutEditorState(id, key),
        // Caption blocks live in memory only: a reopened editor keeps those the user edited (the
        // others are built again from the stored state).
        withMemory: (stored, memory) =>
          memory.subtitleCuesEdited
            ? { ...stored, subtitleCues: memory.subtitleCues, subtitleCuesRevision: memory.subtitleCuesRevision, subtitleCuesEdited: true }
            : stored,
      }),
    [id],
  );
  const ws = useWorkspace(id, () => editorStates.flush());
  const captionDefault = useCaptionDefault();
  const renders = useCardRenders(ws);
  const [editor, setEditor] = useState<{ row: CutRow; state: CutEditorState; instance: number } | null>(null);
  const [manualOpen, setManualOpen] = useState(false);
  const [dismissed, setDismissed] = useState(false);
  const arrival = location.state as { suggestOnArrival?: boolean; tab?: WorkspaceTab } | null;
  const suggestOnArrival = arrival?.suggestOnArrival === true;
  const renderedCount = useRenderedCount(id, ws.galleryReload);

  // "Show clips" and similar links arrive asking for a tab; it opens once the workspace has loaded.
  const wantedTab = arrival?.tab;
  useEffect(() => {
    if (!ws.loading && wantedTab) ws.setTab(wantedTab);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per arrival (location key), not on every tab change
  }, [ws.loading, wantedTab, location.key]);

  // Stored editor states of rows that have none in memory yet.
  useEffect(() => {
    editorStates.loadMissing(ws.rows.map(rowKey));
  }, [ws.rows, editorStates]);

  // Keep the main region's scroll position when the tab changes.
  const scrollTop = useRef(0);
  const changeTab = (next: WorkspaceTab) => {
    scrollTop.current = document.querySelector('[data-main-scroll]')?.scrollTop ?? 0;
    ws.setTab(next);
  };
  useLayoutEffect(() => {
    const main = document.querySelector('[data-main-scroll]');
    if (main && scrollTop.current) main.scrollTop = scrollTop.current;
  }, [ws.tab]);

  // An address naming no stored transcription (deleted, or typed by hand) gets a way back
  // instead of the back end's file error.
  const missing = !ws.loading && !ws.detail && isMissingRecordError(ws.loadError);
  const detail = ws.detail;
  // The transcript comes from the record the workspace loaded: one request for the whole record.
  const shown = useMemo(() => toShown(detail), [detail]);
  const title = detail ? baseName(detail.sourceFilePath) : t('historyDetail.defaultTitle');

  const back = () => {
    navigate(id ? '/history' : '/', { replace: true });
  };

  // A cut never opened starts with the user's default caption style, in the editor and in a tightening run.
  const newEditorState = (row: CutRow) => defaultCutEditorState(row.mirrorHorizontal, captionDefault.current());

  const openEditor = (row: CutRow) => {
    const state = editorStates.stateForOpening(rowKey(row), () => newEditorState(row));
    setEditor({ row, state, instance: Date.now() });
  };

  const removeStates = (rows: CutRow[]) => editorStates.forget(rows.map(rowKey));
  const editorFocusOf = (key: string) => firstFocusX(editorStates.get(key)?.focusKeyframes);

  return (
    <PageLayout
      active="transcriptions"
      header={
        <>
          <Button variant="ghost" size="icon" onClick={back} aria-label={t('historyDetail.backToList')}>
            <ArrowLeft />
          </Button>
          <h1 className="min-w-0 truncate text-base font-semibold" data-testid="workspace-title">
            {title}
          </h1>
        </>
      }
    >
      <div className="mx-auto max-w-6xl space-y-6 px-6 py-6">
        <DraftSaveState error={ws.saveError} onRetry={ws.saveNow} />
        {ws.loading && (
          <div className="flex justify-center py-20">
            <Spinner className="h-6 w-6 text-primary" />
          </div>
        )}
        {missing && (
          <NotFoundState
            title={t('historyDetail.notFound')}
            hint={t('historyDetail.notFoundHint')}
            backLabel={t('nav.transcriptions')}
            backTo="/history"
          />
        )}
        {ws.loadError && !missing && !dismissed && (
          <div className="flex items-center gap-3 rounded-lg border border-destructive/30 bg-destructive/5 px-4 py-3 text-sm text-destructive" role="alert">
            <span className="flex-1 break-words">{t(ws.loadError)}</span>
            <button onClick={() => setDismissed(true)} aria-label={t('transcription.openai.dismiss')} className="rounded p-1 hover:bg-destructive/10">
              <X className="h-4 w-4" />
            </button>
          </div>
        )}
        {detail && (
          <>
            <div className="grid grid-cols-[minmax(0,1fr)] gap-6 lg:grid-cols-[280px_minmax(0,1fr)]">
              <div className="min-w-0 space-y-2">
                <h2 className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t('transcription.originalSourceTitle')}</h2>
                <SourceVideoCard path={detail.sourceFilePath} allowGenerate />
                <p className="break-all font-mono text-[11px] text-muted-foreground">{detail.sourceFilePath}</p>
              </div>
              {shown ? (
                <TranscriptPanel
                  shown={shown}
                  onSaved={ws.replaceDetail}
                />
              ) : <div className="h-40 animate-pulse rounded-xl bg-muted" />}
            </div>

            <section className="space-y-4 rounded-xl border bg-card p-5 shadow-sm">
              <div className="flex flex-wrap items-start justify-between gap-3">
                <div className="min-w-0 flex-1">
                  <GenerateCuts
                    historyId={id}
                    offline={ws.offline}
                    setOffline={ws.setOffline}
                    onRows={(rows) => ws.ops.appendSuggestions(rows)}
                    autoStart={suggestOnArrival && !ws.loading}
                  />
                </div>
                <Button variant="outline" onClick={() => setManualOpen(true)}>
                  <Scissors />
                  {t('historyDetail.manualCut')}
                </Button>
              </div>
              <div className="flex flex-wrap items-center gap-x-6 gap-y-2">
                <PlatformBar selected={ws.platforms} onChange={ws.ops.setPlatforms} />
                <FormatBar selected={ws.formats} onChange={ws.ops.setFormats} />
              </div>
            </section>

            <Tabs value={ws.tab} onValueChange={(v) => changeTab(v as WorkspaceTab)}>
              <TabsList>
                <TabsTrigger value="drafts">
                  <Scissors />
                  {t('transcription.cutsTabDrafts')} <span className="font-mono text-xs opacity-70">{ws.drafts.length}</span>
                </TabsTrigger>
                <TabsTrigger value="editing">
                  <Pencil />
                  {t('transcription.cutsTabEditing')} <span className="font-mono text-xs opacity-70">{ws.editing.length}</span>
                </TabsTrigger>
                <TabsTrigger value="rendered">
                  <Film />
                  {t('transcription.cutsTabRendered')} <span className="font-mono text-xs opacity-70" data-testid="rendered-count">{renderedCount ?? ''}</span>
                </TabsTrigger>
              </TabsList>
              <TabsContent value="drafts">
                <DraftPanel
                  tab="drafts"
                  rows={ws.drafts}
                  ws={ws}
                  renders={renders}
                  onOpen={openEditor}
                  onRowsRemoved={removeStates}
                  editorFocusOf={editorFocusOf}
                  emptyText={t('transcription.cutsEmpty')}
                  headerExtra={<TightenDrafts historyId={id} rows={ws.drafts} states={editorStates} newState={newEditorState} disabled={renders.anyRendering} />}
                />
              </TabsContent>
              <TabsContent value="editing">
                <DraftPanel
                  tab="editing"
                  rows={ws.editing}
                  ws={ws}
                  renders={renders}
                  onOpen={openEditor}
                  onRowsRemoved={removeStates}
                  editorFocusOf={editorFocusOf}
                  emptyText={t('transcription.cutsEditingEmpty')}
                />
              </TabsContent>
              <TabsContent value="rendered">
                <RenderedGallery historyId={id} reloadKey={ws.galleryReload} onReload={ws.reloadGallery} />
              </TabsContent>
            </Tabs>

            <ManualCutDialog
              open={manualOpen}
              onOpenChange={setManualOpen}
              historyId={id}
              sourcePath={detail.sourceFilePath}
              previewBase={ws.previewBase}
              onSubmit={(snapshot) => ws.ops.appendManual(snapshotRows(snapshot))}
            />

            {editor && (
              <CutEditor
                key={editor.instance}
                history={detail}
                row={editor.row}
                initialState={editor.state}
                previewBaseUrl={ws.previewBase}
                platforms={ws.platforms}
                onPlatformsChange={ws.ops.setPlatforms}
                onStateChange={(state) => {
                  const row = editor.row;
                  editorStates.change(rowKey(row), state);
                  if (state.mirrorHorizontal !== row.mirrorHorizontal) {
                    const next = { ...row, mirrorHorizontal: state.mirrorHorizontal };
                    ws.ops.rowUpdated(row, next);
                    setEditor((e) => (e ? { ...e, row: next } : e));
                  }
                }}
                onRangeChange={(startMs, endMs, state) => {
                  const row = editor.row;
                  const next = { ...row, startMs, endMs };
                  const oldKey = rowKey(row);
                  editorStates.change(oldKey, state);
                  editorStates.rename(oldKey, rowKey(next));
                  renders.moveState(oldKey, next);
                  if (oldKey !== rowKey(next)) ws.ops.rangeAdjusted(row, next);
                  setEditor((e) => (e ? { ...e, row: next } : e));
                }}
                onClose={(state) => {
                  editorStates.close(rowKey(editor.row), state);
                  ws.ops.openedInEditor(editor.row);
                  setEditor(null);
                  captionDefault.refresh();
                }}
                onRender={
                  renders.states[rowKey(editor.row)]?.status === 'rendering'
                    ? undefined
                    : (state) => renders.renderFromEditor(editor.row, state)
                }
              />
            )}
          </>
        )}
      </div>
    </PageLayout>
  );
}

