// Render hand-over: StartCutJob inputs from rows (cards, "Render all", the editor) and job outcomes.
import type { CutOptionsView, CutRangeInput, StartCutJobInput } from '@/bridge/types';
import { layoutsForRender } from '@/lib/layouts';
import type { ActiveCutJob, FinishedCutJob } from '@/lib/cutJobs';
import type { CutEditorState } from '@/lib/cutEditorState';
import { audioTracksForRender, imageOverlaysForRender, videoOverlaysForRender } from '@/editor/media';
import { effectOrNone } from './draft';
import { formatsForJob, type OutputFormat } from './formats';
import type { CutRow } from './rows';

export interface RenderContext {
  historyId: string;
  sourcePath: string;
  platforms: string[];
  cutOptions: CutOptionsView | null;
  /** Output shapes; absent or the vertical one alone keeps requests as they were. */
  formats?: readonly OutputFormat[];
}

function cardRange(row: CutRow, ctx: RenderContext): CutRangeInput {
  return {
    startMs: Math.round(row.startMs),
    endMs: Math.round(row.endMs),
    burnSubtitles: row.burnSubtitles !== false,
    cutEffectStart: effectOrNone(ctx.cutOptions?.cutEffectStart),
    cutEffectEnd: effectOrNone(ctx.cutOptions?.cutEffectEnd),
    removalIntervals: [],
    focusKeyframes: [],
    mirrorHorizontal: row.mirrorHorizontal,
    ...labelOf(row),
  };
}

/** The row's title and description, for the clip's label in the gallery; empty ones are left out. */
function labelOf(row: CutRow): Pick<CutRangeInput, 'contextTitle' | 'description'> {
  const out: Pick<CutRangeInput, 'contextTitle' | 'description'> = {};
  if (row.contextTitle?.trim()) out.contextTitle = row.contextTitle.trim();
  if (row.description?.trim()) out.description = row.description.trim();
  return out;
}

function withBackgroundAudio(input: StartCutJobInput, ctx: RenderContext): StartCutJobInput {
  const formats = ctx.formats ? formatsForJob(ctx.formats) : undefined;
  if (formats) input = { ...input, formats };
  const path = ctx.cutOptions?.backgroundAudioPath?.trim();
  if (!path) return input;
  const volume = ctx.cutOptions?.backgroundAudioVolume;
  return { ...input, bgAudioPath: path, bgAudioVolume: typeof volume === 'number' && Number.isFinite(volume) ? volume : 0.5 };
}

/** One job for the given rows as they stand on their cards (no editor state). */
export function cardsJobInput(rows: CutRow[], ctx: RenderContext): StartCutJobInput {
  return withBackgroundAudio(
    { historyRecordId: ctx.historyId, sourceFilePath: ctx.sourcePath, platforms: [...ctx.platforms], ranges: rows.map((r) => cardRange(r, ctx)) },
    ctx,
  );
}

/**
 * One job for one row with everything the editor holds for it. Overlays and tracks are laid on the
 * clip's output timeline (after removals) by the media helpers.
 */
export function editorJobInput(row: CutRow, state: CutEditorState, ctx: RenderContext): StartCutJobInput {
  const range: CutRangeInput = {
    startMs: Math.round(row.startMs),
    endMs: Math.round(row.endMs),
    burnSubtitles: row.burnSubtitles !== false,
    cutEffectStart: effectOrNone(ctx.cutOptions?.cutEffectStart),
    cutEffectEnd: effectOrNone(ctx.cutOptions?.cutEffectEnd),
    ...labelOf(row),
  };
  if (state.removals.length) range.removalIntervals = state.removals.map((r) => ({ startMs: r.startMs, endMs: r.endMs }));
  if (state.focusKeyframes.length)
    range.focusKeyframes = state.focusKeyframes.map((k) => ({ atMs: Math.round(k.atMs), x: k.x, transition: k.transition === 'ease' ? 'ease' : 'snap' }));
  const layouts = layoutsForRender(state.layouts, range.endMs - range.startMs);
  if (layouts) range.layouts = layouts;
  if (state.subtitleCues.length) range.subtitleCues = state.subtitleCues.map((c) => ({ startMs: c.startMs, endMs: c.endMs, text: c.text }));
  range.subtitleStyle = { ...state.subtitleStyle };
  range.mirrorHorizontal = state.mirrorHorizontal;
  const images = imageOverlaysForRender(state.imageOverlays);
  if (images.length) range.imageOverlays = images;
  const clips = videoOverlaysForRender(state.videoOverlays, state.removals);
  if (clips.length) range.videoOverlays = clips;
  const input = withBackgroundAudio(
    { historyRecordId: ctx.historyId, sourceFilePath: ctx.sourcePath, platforms: [...ctx.platforms], ranges: [range] },
    ctx,
  );
  const tracks = audioTracksForRender(state.audioTracks, state.removals);
  return tracks.length > 0 ? { ...input, audioTracks: tracks } : input;
}

/** The active entry shown before the first progress event arrives. */
export function seededJob(jobId: string, ctx: RenderContext, rows: readonly CutRow[]): ActiveCutJob {
  return {
    jobId,
    historyRecordId: ctx.historyId,
    platform: ctx.platforms[0] ?? '',
    current: 0,
    total: Math.max(1, rows.length) * ctx.platforms.length,
    stage: 'starting',
    percent: null,
    timeLeftMs: null,
    ranges: rows.map((r) => ({ startMs: Math.round(r.startMs), endMs: Math.round(r.endMs) })),
  };
}

/**
 * The rows of this transcription that a running job renders, each with that job: a page opened
 * while jobs run (a reload) shows those cards as rendering. A row matches a job's cut by its range.
 */
export function runningRows(active: Record<string, ActiveCutJob>, historyId: string, rows: readonly CutRow[]): { row: CutRow; jobId: string }[] {
  const out: { row: CutRow; jobId: string }[] = [];
  if (!historyId) return out;
  for (const row of rows) {
    const start = Math.round(row.startMs);
    const end = Math.round(row.endMs);
    const job = Object.values(active).find((j) => j.historyRecordId === historyId && (j.ranges ?? []).some((r) => r.startMs === start && r.endMs === end));
    if (job) out.push({ row, jobId: job.jobId });
  }
  return out;
}

export type CardRenderState = { status: 'idle' } | { status: 'rendering'; jobId?: string } | { status: 'done' } | { status: 'error'; error: string };

/** Done when every output succeeded; else the first non-empty error of a failed result. */
export function jobVerdict(job: FinishedCutJob, fallback: string): { ok: true } | { ok: false; error: string } {
  const failed = job.results.filter((r) => !r.success);
  if (job.results.length > 0 && failed.length === 0) return { ok: true };
  const error = failed.map((r) => r.error.trim()).find((e) => e !== '');
  return { ok: false, error: error ?? fallback };
}
