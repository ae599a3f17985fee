// State of the transcription workspace: rows, opened set, platforms, the saved draft and its
// automatic saving, and the operations the draft panel and the editor call.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { ClearCutDraft, GetCutDraft, GetPreviewBaseURL, GetSettings, GetTranscriptionHistory, SaveCutDraft, on } from '@/bridge';
import type { CutDraftPayload, CutDraftRow, CutOptionsView, HistoryDetailView } from '@/bridge/types';
import { errorCause, errorText } from '@/lib/errors';
import { reportFailure } from '@/lib/failures';
import { ALL_PLATFORMS, buildDraftPayload, withSnapshotRows } from '@/lib/workspace/draft';
import { DEFAULT_FORMATS, type OutputFormat } from '@/lib/workspace/formats';
import { appendNewRows, applyMerge, keepOpenedOf, loadDraft, rowKey, type CutRow } from '@/lib/workspace/rows';
import { draftRows, editingRows, followTab, type WorkspaceTab } from '@/lib/workspace/tabs';

export const AUTO_SAVE_DELAY_MS = 420;

interface Model {
  historyId: string;
  rows: CutRow[];
  opened: string[];
  previous: CutDraftPayload | null;
  cutOptions: CutOptionsView | null;
  platforms: string[];
  formats: OutputFormat[];
}

const emptyModel: Model = {
  historyId: '',
  rows: [],
  opened: [],
  previous: null,
  cutOptions: null,
  platforms: [...ALL_PLATFORMS],
  formats: [...DEFAULT_FORMATS],
};

export type ListTab = 'drafts' | 'editing';

export function useWorkspace(id: string, beforeSave?: () => void) {
  const [model, setModel] = useState<Model>(emptyModel);
  const modelRef = useRef<Model>(emptyModel);
  const [detail, setDetail] = useState<HistoryDetailView | null>(null);
  const [loading, setLoading] = useState(true);
  const [loadError, setLoadError] = useState('');
  const [previewBase, setPreviewBase] = useState('');
  const [offline, setOffline] = useState(false);
  const [tab, setTab] = useState<WorkspaceTab>('drafts');
  const [galleryReload, setGalleryReload] = useState(0);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  // Why the last draft save failed ('' while saved): shown until a later save succeeds.
  const [saveError, setSaveError] = useState('');
  const saveSeq = useRef(0);
  const beforeSaveRef = useRef(beforeSave);
  beforeSaveRef.current = beforeSave;

  const cancelPending = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };

  const saveNow = useCallback(() => {
    cancelPending();
    const m = modelRef.current;
    if (!m.historyId || m.rows.length === 0) return;
    const payload = buildDraftPayload({
      historyId: m.historyId,
      rows: m.rows,
      opened: m.opened,
      cutOptions: m.cutOptions,
      previous: m.previous,
      platforms: m.platforms,
      formats: m.formats,
    });
    modelRef.current = { ...modelRef.current, previous: payload };
    // Only the newest save's outcome counts: an older one that fails late must not mark a
    // newer saved state as unsaved, nor clear a newer failure.
    const seq = ++saveSeq.current;
    SaveCutDraft(payload).then(
      () => seq === saveSeq.current && setSaveError(''),
      (err: unknown) => {
        const cause = errorCause(errorText(err));
        console.error(`save cut draft: ${cause}`);
        if (seq === saveSeq.current) setSaveError(cause || '?');
      },
    );
  }, []);

  /** Applies a change; a change of rows, opened set or options schedules a save (or clears). */
  const commit = useCallback(
    (change: Partial<Model>, how: 'auto' | 'now' | 'none' = 'auto') => {
      const next = { ...modelRef.current, ...change };
      modelRef.current = next;
      setModel(next);
      if (how === 'none') return;
      if (next.rows.length === 0) {
        cancelPending();
        return;
      }
      if (how === 'now') {
        saveNow();
        return;
      }
      cancelPending();
      timer.current = setTimeout(saveNow, AUTO_SAVE_DELAY_MS);
    },
    [saveNow],
  );

  // Loading: the record, then its draft; preview base and settings once.
  useEffect(() => {
    let alive = true;
    cancelPending();
    modelRef.current = emptyModel;
    setModel(emptyModel);
    setDetail(null);
    setLoading(true);
    setLoadError('');
    setTab('drafts');
    // The record and its draft are asked for at once; both are shown in one render. A draft that
    // cannot be read leaves the list empty (the record is still shown).
    const draftCall = GetCutDraft(id).catch((): CutDraftPayload | null => null);
    (async () => {
      try {
        const d = await GetTranscriptionHistory(id);
        if (!alive) return;
        if (!d?.transcription || !d.sourceFilePath) {
          setLoadError('historyDetail.cutsError');
          return;
        }
        const draft = await draftCall;
        if (!alive) return;
        setDetail(d);
        const loaded = loadDraft(draft, id);
        commit(
          {
            historyId: id,
            rows: loaded.rows,
            opened: loaded.opened,
            previous: loaded.previous,
            cutOptions: d.cutOptions,
            platforms: loaded.platforms.length > 0 ? loaded.platforms : [...ALL_PLATFORMS],
            formats: loaded.formats,
          },
          'none',
        );
      } catch (err) {
        if (alive) setLoadError(errorText(err));
      } finally {
        if (alive) setLoading(false);
      }
    })();
    GetPreviewBaseURL().then((b) => alive && setPreviewBase(b || ''), () => {});
    GetSettings().then((s) => alive && setOffline(s?.offlineSegmentation === true), () => {});
    return () => {
      alive = false;
    };
  }, [id, commit]);

  // Save at once when the window hides or unloads, when the shell is closing, and on leaving.
  useEffect(() => {
    const flush = () => {
      beforeSaveRef.current?.();
      saveNow();
    };
    const onVisibility = () => document.visibilityState === 'hidden' && flush();
    window.addEventListener('beforeunload', flush);
    window.addEventListener('pagehide', flush);
    document.addEventListener('visibilitychange', onVisibility);
    const stopCloseSave = on('app:save-before-close', flush);
    return () => {
      window.removeEventListener('beforeunload', flush);
      window.removeEventListener('pagehide', flush);
      document.removeEventListener('visibilitychange', onVisibility);
      stopCloseSave();
      flush();
    };
  }, [id, saveNow]);

  const opened = useMemo(() => new Set(model.opened), [model.opened]);
  const drafts = useMemo(() => draftRows(model.rows, opened), [model.rows, opened]);
  const editing = useMemo(() => editingRows(model.rows, opened), [model.rows, opened]);

  // The tab follows the lists as they change (a click on a tab is left alone).
  const shownEditing = useRef(0);
  useEffect(() => {
    if (loading) {
      shownEditing.current = 0;
      return;
    }
    const before = shownEditing.current;
    shownEditing.current = editing.length;
    setTab((t) => followTab(t, drafts.length, editing.length, before));
  }, [drafts.length, editing.length, loading]);

  const afterRemoval = (rows: CutRow[]) => {
    const openedKept = keepOpenedOf(rows, modelRef.current.opened);
    if (rows.length === 0) {
      commit({ rows, opened: openedKept, previous: null }, 'none');
      cancelPending();
      if (modelRef.current.historyId) ClearCutDraft(modelRef.current.historyId).catch((err: unknown) => reportFailure('failure.clearDraft', err));
      return;
    }
    commit({ rows, opened: openedKept });
  };

  const ops = useMemo(
    () => ({
      openedInEditor(row: CutRow) {
        const key = rowKey(row);
        const m = modelRef.current;
        if (!m.opened.includes(key)) commit({ opened: [...m.opened, key] }, 'now');
        else saveNow();
      },
      rangeAdjusted(oldRow: CutRow, newRow: CutRow) {
        const oldKey = rowKey(oldRow);
        const newKey = rowKey(newRow);
        const m = modelRef.current;
        const rows = m.rows.map((r) => (rowKey(r) === oldKey ? { ...r, startMs: newRow.startMs, endMs: newRow.endMs } : r));
        const openedNext = m.opened.map((k) => (k === oldKey ? newKey : k));
        commit({ rows, opened: [...new Set(openedNext)] }, 'now');
      },
      rowUpdated(oldRow: CutRow, newRow: CutRow) {
        const oldKey = rowKey(oldRow);
        commit({ rows: modelRef.current.rows.map((r) => (rowKey(r) === oldKey ? newRow : r)) });
      },
      mergeRows(rows: CutRow[], merged: CutRow) {
        const next = applyMerge(modelRef.current.rows, rows.map(rowKey), merged);
        commit({ rows: next, opened: keepOpenedOf(next, modelRef.current.opened) });
      },
      rowRendered(listTab: ListTab, row: CutRow) {
        const key = rowKey(row);
        const m = modelRef.current;
        const isOpened = (r: CutRow) => m.opened.includes(rowKey(r));
        const inTab = (r: CutRow) => (listTab === 'editing' ? isOpened(r) : !isOpened(r));
        const index = m.rows.findIndex((r) => rowKey(r) === key && inTab(r));
        const target = index >= 0 ? index : m.rows.findIndex((r) => rowKey(r) === key);
        if (target >= 0) {
          const rows = m.rows.slice();
          rows[target] = { ...rows[target], renderCount: rows[target].renderCount + 1 };
          commit({ rows }, 'now');
        }
        setGalleryReload((n) => n + 1);
      },
      clearTab(listTab: ListTab): CutRow[] {
        const m = modelRef.current;
        const isOpened = (r: CutRow) => m.opened.includes(rowKey(r));
        const removed = m.rows.filter((r) => (listTab === 'editing' ? isOpened(r) : !isOpened(r)));
        afterRemoval(m.rows.filter((r) => !removed.includes(r)));
        return removed;
      },
      deleteRows(rows: CutRow[]) {
        const keys = new Set(rows.map(rowKey));
        afterRemoval(modelRef.current.rows.filter((r) => !keys.has(rowKey(r))));
      },
      /** New suggestions after the existing rows; saved at once. */
      appendSuggestions(rows: CutRow[]) {
        commit({ rows: appendNewRows(modelRef.current.rows, rows) }, 'now');
        setTab('drafts');
      },
      /** Rows from the manual-cut dialog, with their full details remembered for the next save. */
      appendManual(items: { row: CutRow; draft: CutDraftRow }[]) {
        const m = modelRef.current;
        const present = new Set(m.rows.map(rowKey));
        const fresh = items.filter((i) => {
          const k = rowKey(i.row);
          if (present.has(k)) return false;
          present.add(k);
          return true;
        });
        if (fresh.length === 0) return;
        commit({
          rows: [...m.rows, ...fresh.map((i) => i.row)],
          previous: withSnapshotRows(m.previous, m.historyId, fresh.map((i) => i.draft)),
        });
        setTab('drafts');
      },
      setPlatforms(platforms: string[]) {
        commit({ platforms }, 'none');
      },
      /** The shapes stay with the transcription's draft. */
      setFormats(formats: OutputFormat[]) {
        commit({ formats });
      },
    }),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [commit, saveNow],
  );

  return {
    detail,
    /** The record as saved after a transcript edit. */
    replaceDetail: setDetail,
    loading,
    loadError,
    setLoadError,
    previewBase,
    offline,
    setOffline,
    tab,
    setTab,
    galleryReload,
    reloadGallery: () => setGalleryReload((n) => n + 1),
    rows: model.rows,
    opened,
    drafts,
    editing,
    platforms: model.platforms,
    formats: model.formats,
    ops,
    saveNow,
    /** Why the draft is not saved; '' while it is. */
    saveError,
  };
}

export type WorkspaceModel = ReturnType<typeof useWorkspace>;
