// Render states of the draft cards: starting jobs, seeding them in the job tracker, adopting the
// jobs already running for this transcription (after a reload), and marking rows done, failed or
// idle again when their job finishes or is cancelled.
import { useCallback, useEffect, useRef, useState } from 'react';
import { ProposeFocusKeyframes, StartCutJob } from '@/bridge';
import type { StartCutJobInput } from '@/bridge/types';
import { errorText } from '@/lib/errors';
import { cardsJobInput, editorJobInput, jobVerdict, runningRows, seededJob, type CardRenderState, type RenderContext } from '@/lib/workspace/render';
import { readCutEditorState, type CutEditorState } from '@/lib/cutEditorState';
import { firstFocusX, proposalKeyframes, readAutoFramedFocus, readAutoFramedRows, readAutoFrameNewCuts, shouldAutoFrame, withProposedKeyframes, writeAutoFramedFocus, writeAutoFramedRows } from '@/lib/autoFrame';
import { rowKey, type CutRow } from '@/lib/workspace/rows';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { useT } from '@/stores/LocaleProvider';
import type { ListTab, WorkspaceModel } from './useWorkspace';

const GALLERY_RECHECK_MS = 1000;

export type RenderAllState = { status: 'idle' } | { status: 'rendering'; jobId?: string } | { status: 'done' } | { status: 'error'; error: string };

export function useCardRenders(ws: WorkspaceModel) {
  const t = useT();
  const { finished, seed, active, cancelled } = useCutJobs();
  const [states, setStates] = useState<Record<string, CardRenderState>>({});
  const statesRef = useRef(states);
  statesRef.current = states;
  const [renderAll, setRenderAll] = useState<RenderAllState>({ status: 'idle' });
  // Rows whose last card render used proposed focus keyframes, and rows being framed now.
  const [autoFramed, setAutoFramed] = useState<ReadonlySet<string>>(new Set());
  // Where the auto-framed renders put the crop at the clip's start, for the cards' pictures.
  const [framedFocus, setFramedFocus] = useState<ReadonlyMap<string, number>>(new Map());
  const [framing, setFraming] = useState<ReadonlySet<string>>(new Set());
  const waits = useRef<Record<string, { jobId: string; tab: ListTab; row: CutRow }>>({});
  const renderAllJob = useRef('');
  const seen = useRef(new Set<string>());
  const wsRef = useRef(ws);
  wsRef.current = ws;

  const context = (): RenderContext | null => {
    const d = wsRef.current.detail;
    if (!d) return null;
    return { historyId: d.id, sourcePath: d.sourceFilePath, platforms: wsRef.current.platforms, cutOptions: d.cutOptions, formats: wsRef.current.formats };
  };

  const mark = (keys: string[], state: CardRenderState) =>
    setStates((s) => {
      const next = { ...s };
      for (const k of keys) next[k] = state;
      return next;
    });

  const tabOf = (row: CutRow): ListTab => (wsRef.current.opened.has(rowKey(row)) ? 'editing' : 'drafts');

  /** Starts one job; rejects with the back end's text when it is refused. */
  const start = async (rows: CutRow[], input: StartCutJobInput, ctx: RenderContext): Promise<string> => {
    const keys = rows.map(rowKey);
    mark(keys, { status: 'rendering' });
    try {
      const jobId = await StartCutJob(input);
      seed(seededJob(jobId, ctx, rows));
      for (const row of rows) waits.current[rowKey(row)] = { jobId, tab: tabOf(row), row };
      mark(keys, { status: 'rendering', jobId });
      return jobId;
    } catch (err) {
      const error = errorText(err);
      mark(keys, { status: 'error', error });
      throw new Error(error);
    }
  };

  /** Proposed keyframes for a card render when "Auto-frame new cuts" applies, else null. */
  const proposeFor = async (row: CutRow, ctx: RenderContext) => {
    const key = rowKey(row);
    if (!shouldAutoFrame(readAutoFrameNewCuts(), readCutEditorState(ctx.historyId, key)?.focusKeyframes)) return null;
    setFraming((s) => new Set(s).add(key));
    try {
      const keyframes = proposalKeyframes(await ProposeFocusKeyframes(ctx.historyId, ctx.sourcePath, row.startMs, row.endMs), row.endMs - row.startMs);
      setAutoFramed((s) => {
        const next = new Set(s).add(key);
        writeAutoFramedRows(ctx.historyId, next);
        return next;
      });
      const x = firstFocusX(keyframes);
      if (x !== undefined) {
        setFramedFocus((m) => {
          const next = new Map(m).set(key, x);
          writeAutoFramedFocus(ctx.historyId, next);
          return next;
        });
      }
      return keyframes;
    } catch (err) {
      // The clip still renders, with the centred crop it had before auto-framing existed.
      console.warn('auto-frame before render:', errorText(err));
      return null;
    } finally {
      setFraming((s) => {
        const next = new Set(s);
        next.delete(key);
        return next;
      });
    }
  };

  /** The cards' job input, each range with its proposed keyframes where auto-framing applies. */
  const cardsInput = async (rows: CutRow[], ctx: RenderContext): Promise<StartCutJobInput> => {
    let input = cardsJobInput(rows, ctx);
    // One analysis at a time: they share the machine with the renders.
    for (const [i, row] of rows.entries()) {
      const keyframes = await proposeFor(row, ctx);
      if (keyframes) input = withProposedKeyframes(input, keyframes, i);
    }
    return input;
  };

  const renderRow = useCallback(async (row: CutRow) => {
    const ctx = context();
    if (!ctx || ctx.platforms.length === 0) return;
    mark([rowKey(row)], { status: 'rendering' });
    // start() has already marked the card with the error, which the card shows.
    await start([row], await cardsInput([row], ctx), ctx).catch(() => {});
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const renderRows = useCallback(async (rows: CutRow[]) => {
    const ctx = context();
    if (!ctx || ctx.platforms.length === 0 || rows.length === 0) return;
    setRenderAll({ status: 'rendering' });
    mark(rows.map(rowKey), { status: 'rendering' });
    try {
      const jobId = await start(rows, await cardsInput(rows, ctx), ctx);
      renderAllJob.current = jobId;
      setRenderAll({ status: 'rendering', jobId });
    } catch (err) {
      setRenderAll({ status: 'error', error: errorText(err) });
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  /** "Render cut" from the editor, with everything the editor holds for the row. */
  const renderFromEditor = useCallback(async (row: CutRow, state: CutEditorState) => {
    const ctx = context();
    if (!ctx) {
      const error = t('historyDetail.cutsError');
      mark([rowKey(row)], { status: 'error', error });
      throw new Error(error);
    }
    await start([row], editorJobInput(row, state, ctx), ctx);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // Finished jobs: reload the gallery for this transcription; settle the rows that wait for them.
  useEffect(() => {
    for (const job of finished) {
      if (seen.current.has(job.jobId)) continue;
      seen.current.add(job.jobId);
      const id = wsRef.current.detail?.id;
      const waiting = Object.entries(waits.current).filter(([, w]) => w.jobId === job.jobId);
      if (job.historyRecordId === id) {
        // The back end announces the job before it records the clips: look again a moment later.
        wsRef.current.reloadGallery();
        setTimeout(() => wsRef.current.reloadGallery(), GALLERY_RECHECK_MS);
      }
      if (waiting.length === 0) continue;
      const verdict = jobVerdict(job, t('draft.card.renderFailed'));
      for (const [key, w] of waiting) {
        delete waits.current[key];
        if (verdict.ok) wsRef.current.ops.rowRendered(w.tab, w.row);
      }
      mark(
        waiting.map(([k]) => k),
        verdict.ok ? { status: 'done' } : { status: 'error', error: verdict.error },
      );
      if (renderAllJob.current === job.jobId) {
        renderAllJob.current = '';
        setRenderAll(verdict.ok ? { status: 'done' } : { status: 'error', error: verdict.error });
      }
    }
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [finished]);

  // Jobs already running for this transcription's rows (a reload, a second window, coming back to
  // the page) show their cards as rendering, which then settle like the cards started here.
  const detailId = ws.detail?.id ?? '';
  // The auto-framed badges of this transcription's cards, as the last renders left them.
  useEffect(() => setAutoFramed(detailId ? readAutoFramedRows(detailId) : new Set()), [detailId]);
  useEffect(() => setFramedFocus(detailId ? readAutoFramedFocus(detailId) : new Map()), [detailId]);

  useEffect(() => {
    const adopted = runningRows(active, detailId, wsRef.current.rows).filter(({ row, jobId }) => {
      const s = statesRef.current[rowKey(row)];
      return !(s?.status === 'rendering' && s.jobId === jobId);
    });
    if (adopted.length === 0) return;
    for (const { row, jobId } of adopted) waits.current[rowKey(row)] = { jobId, tab: tabOf(row), row };
    setStates((s) => {
      const next = { ...s };
      for (const { row, jobId } of adopted) next[rowKey(row)] = { status: 'rendering', jobId };
      return next;
    });
  }, [active, detailId, ws.rows]);

  // A cancelled job leaves its cards ready to render again.
  useEffect(() => {
    const gone = new Set(cancelled);
    const waiting = Object.entries(waits.current).filter(([, w]) => gone.has(w.jobId));
    if (waiting.length === 0) return;
    for (const [key] of waiting) delete waits.current[key];
    mark(
      waiting.map(([k]) => k),
      { status: 'idle' },
    );
    if (renderAllJob.current && gone.has(renderAllJob.current)) {
      renderAllJob.current = '';
      setRenderAll({ status: 'idle' });
    }
  }, [cancelled]);

  /** The share done and time left of the job rendering a card, when known. */
  const progressOf = (key: string): { percent: number | null; timeLeftMs: number | null; timeLeftAt?: number } | null => {
    const s = states[key];
    if (s?.status !== 'rendering' || !s.jobId) return null;
    const job = active[s.jobId];
    return job ? { percent: job.percent ?? null, timeLeftMs: job.timeLeftMs ?? null, timeLeftAt: job.timeLeftAt } : null;
  };

  /** Keeps a row's render state when its key changes (range adjusted). */
  const moveState = useCallback((oldKey: string, newRow: CutRow) => {
    const newKey = rowKey(newRow);
    if (oldKey === newKey) return;
    setStates((s) => {
      if (!(oldKey in s)) return s;
      const next = { ...s, [newKey]: s[oldKey] };
      delete next[oldKey];
      return next;
    });
    const w = waits.current[oldKey];
    if (w) {
      delete waits.current[oldKey];
      waits.current[newKey] = { ...w, row: newRow };
    }
  }, []);

  const anyRendering = Object.values(states).some((s) => s.status === 'rendering');
  return { states, renderAll, anyRendering, autoFramed, framedFocus, framing, renderRow, renderRows, renderFromEditor, moveState, progressOf };
}

export type CardRenders = ReturnType<typeof useCardRenders>;
