// The multi-track area: focus track, caption track, media lanes; removals drawn across all of
// them, a playhead, drag-to-remove, removal handles, keyframe diamonds and caption blocks. The
// removal handles, the diamonds and the caption blocks' bodies and edges are also sliders for the
// keyboard (see lib/handleKeys).
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useT } from '@/stores/LocaleProvider';
import { DeleteConfirmations } from './DeleteConfirmations';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/utils';
import { formatEditorTime } from '@/lib/format';
import type { CaptionBlock, FocusKeyframe, Removal } from '@/lib/cutEditorState';
import type { StepKind } from '@/lib/editorDocument';
import { dragRemoval, mergeRemovals, removalFromSelection, toOutputTime, toRangeTime, totalRemoved, type RemovalHandle } from './lib/removals';
import { dragBlockEnd, dragBlockMove, dragBlockStart, editableText } from './lib/captions';
import { handleKeyOf, nudgeCaptionBlock, nudgeKeyframe, nudgeRemoval } from './lib/handleKeys';
import type { EditorClock } from '@/player/clock';
import { CaptionBlockMenu, type CaptionBlockActions } from './CaptionBlockMenu';
import { countRender } from './renderCount';

export interface TrackAreaProps {
  durMs: number;
  clock: EditorClock;
  removals: Removal[];
  /** Each change names its undo step; changes with the same `coalesce` key join one step. */
  onRemovalsChange(next: Removal[], step: StepKind, coalesce?: string): void;
  keyframes: FocusKeyframe[];
  onKeyframesChange(next: FocusKeyframe[], step: StepKind, coalesce?: string): void;
  /** Caption blocks; null hides the caption track. */
  blocks: CaptionBlock[] | null;
  onBlocksChange(next: CaptionBlock[], step: StepKind, coalesce?: string): void;
  onSeek(positionMs: number): void;
  mediaLanes?: ReactNode;
}

type Drag =
  | { kind: 'select'; from: number; to: number; moved: boolean }
  | { kind: 'removal'; index: number; handle: RemovalHandle; grabOffset: number; list: Removal[] }
  | { kind: 'keyframe'; index: number; list: FocusKeyframe[] }
  | { kind: 'block'; index: number; handle: 'start' | 'end' | 'move'; grabOffset: number; list: CaptionBlock[] };

export function TrackArea(props: TrackAreaProps) {
  countRender('TrackArea');
  const t = useT();
  const { durMs, clock, removals, keyframes, blocks } = props;
  const areaRef = useRef<HTMLDivElement | null>(null);
  const playheadRef = useRef<HTMLDivElement | null>(null);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const [draftRemovals, setDraftRemovals] = useState<Removal[] | null>(null);
  const [draftKeyframes, setDraftKeyframes] = useState<FocusKeyframe[] | null>(null);
  const [draftBlocks, setDraftBlocks] = useState<CaptionBlock[] | null>(null);
  const [confirmRemoval, setConfirmRemoval] = useState<number | null>(null);
  const [confirmKeyframe, setConfirmKeyframe] = useState<number | null>(null);
  const [blockMenu, setBlockMenu] = useState<{ index: number; x: number; y: number } | null>(null);
  const activeBlock = useRef(-1);

  const shownRemovals = draftRemovals ?? removals;
  const shownKeyframes = draftKeyframes ?? keyframes;
  const shownBlocks = draftBlocks ?? blocks;
  const outputDur = Math.max(1, durMs - totalRemoved(removals));

  const frac = (ms: number) => (durMs > 0 ? Math.min(1, Math.max(0, ms / durMs)) : 0);
  const pct = (ms: number) => `${frac(ms) * 100}%`;
  const fracAt = useCallback((clientX: number) => {
    const rect = areaRef.current?.getBoundingClientRect();
    if (!rect || rect.width <= 0) return 0;
    return Math.min(1, Math.max(0, (clientX - rect.left) / rect.width));
  }, []);

  // Playhead and the caption block under it follow the clock without re-rendering the area.
  const blocksRef = useRef(blocks);
  blocksRef.current = blocks;
  const removalsRef = useRef(removals);
  removalsRef.current = removals;
  useEffect(() => {
    const onPos = (pos: number) => {
      const f = durMs > 0 ? Math.min(1, Math.max(0, pos / durMs)) : 0;
      if (playheadRef.current) playheadRef.current.style.left = `${f * 100}%`;
      const list = blocksRef.current;
      if (list) {
        const out = toOutputTime(removalsRef.current, pos);
        const idx = list.findIndex((b) => out >= b.startMs && out < b.endMs);
        if (idx !== activeBlock.current) {
          activeBlock.current = idx;
          areaRef.current?.querySelectorAll<HTMLElement>('[data-testid="caption-block"]').forEach((el, i) => {
            el.dataset.active = i === idx ? 'true' : 'false';
          });
        }
      }
    };
    onPos(clock.getPositionMs());
    return clock.subscribe(onPos);
  }, [clock, durMs]);

  const begin = (e: React.PointerEvent, d: Drag) => {
    e.stopPropagation();
    if (e.button !== 0) return;
    areaRef.current?.setPointerCapture(e.pointerId);
    dragRef.current = d;
    setDrag(d);
  };

  const onAreaDown = (e: React.PointerEvent) => {
    // Presses inside a dialog a lane opened reach here through the React tree, not the page: they
    // are not the area's, and taking the pointer would keep their buttons from being clicked.
    if (e.button !== 0 || !areaRef.current?.contains(e.target as Node)) return;
    const f = fracAt(e.clientX);
    begin(e, { kind: 'select', from: f, to: f, moved: false });
  };

  const onMove = (e: React.PointerEvent) => {
    const d = dragRef.current;
    if (!d) return;
    const f = fracAt(e.clientX);
    const ms = f * durMs;
    if (d.kind === 'select') {
      const next = { ...d, to: f, moved: d.moved || Math.abs(f - d.from) > 0.001 };
      dragRef.current = next;
      setDrag(next);
    } else if (d.kind === 'removal') {
      const value = d.handle === 'move' ? ms - d.grabOffset : ms;
      setDraftRemovals(dragRemoval(d.list, d.index, d.handle, value, durMs));
    } else if (d.kind === 'keyframe') {
      const list = d.list.map((k, i) => (i === d.index ? { ...k, atMs: Math.round(Math.min(durMs, Math.max(0, ms))) } : k));
      setDraftKeyframes(list);
    } else if (d.kind === 'block') {
      const out = toOutputTime(removals, ms);
      const b = d.list[d.index];
      let nb: CaptionBlock;
      if (d.handle === 'start') nb = dragBlockStart(b, out);
      else if (d.handle === 'end') nb = dragBlockEnd(b, out, outputDur);
      else nb = dragBlockMove(b, out - d.grabOffset, outputDur);
      setDraftBlocks(d.list.map((x, i) => (i === d.index ? nb : x)));
    }
  };

  const onUp = (e: React.PointerEvent) => {
    const d = dragRef.current;
    dragRef.current = null;
    setDrag(null);
    if (!d) return;
    if (d.kind === 'select') {
      const r = d.moved ? removalFromSelection(d.from, fracAt(e.clientX), durMs) : null;
      if (r) props.onRemovalsChange(mergeRemovals([...removals, r]), 'addRemoval');
      else if (!d.moved) props.onSeek(Math.round(d.from * durMs));
    } else if (d.kind === 'removal') {
      if (draftRemovals) props.onRemovalsChange(mergeRemovals(draftRemovals), d.handle === 'move' ? 'moveRemoval' : 'resizeRemoval');
      setDraftRemovals(null);
    } else if (d.kind === 'keyframe') {
      if (draftKeyframes) props.onKeyframesChange([...draftKeyframes].sort((a, b) => a.atMs - b.atMs), 'moveKeyframe');
      setDraftKeyframes(null);
    } else if (d.kind === 'block') {
      if (draftBlocks) props.onBlocksChange([...draftBlocks].sort((a, b) => a.startMs - b.startMs), d.handle === 'move' ? 'moveCaption' : 'resizeCaption');
      setDraftBlocks(null);
    }
  };

  // Keys on a focused handle: one undo step per burst of presses on the same handle (the step
  // closes when the focus leaves it, as a drag's closes when the pointer is released).
  const hintId = useId();
  const blockHintId = useId();
  const refocus = useRef<string | null>(null);
  const refocusBlock = useRef<string | null>(null);
  const blockActions = useRef<CaptionBlockActions | null>(null);
  const onHandleKey = (
    e: React.KeyboardEvent,
    target: { kind: 'removal' | 'block'; index: number; handle: RemovalHandle } | { kind: 'keyframe'; index: number },
  ) => {
    const k = handleKeyOf(e);
    if (!k || dragRef.current) return;
    if (k.kind === 'open' && target.kind !== 'block') return;
    e.preventDefault();
    e.stopPropagation();
    if (target.kind === 'block') {
      const { index, handle } = target;
      if (k.kind === 'delete') return blockActions.current?.remove(index);
      if (k.kind === 'open') return blockActions.current?.edit(index);
      if (!blocks) return;
      const next = nudgeCaptionBlock(blocks, index, handle, k.deltaMs, outputDur);
      if (next.index !== index) refocusBlock.current = `caption:${next.index}:${handle}`;
      props.onBlocksChange(next.blocks, handle === 'move' ? 'moveCaption' : 'resizeCaption', `keys:caption:${handle}`);
    } else if (k.kind === 'open') {
      return;
    } else if (target.kind === 'removal') {
      const { index, handle } = target;
      if (k.kind === 'delete') return setConfirmRemoval(index);
      const next = mergeRemovals(nudgeRemoval(removals, index, handle, k.deltaMs, durMs));
      // A handle pushed onto its neighbour joins the two: the focus stays on the joined removal.
      refocus.current = `removal:${Math.min(index, next.length - 1)}:${handle}`;
      props.onRemovalsChange(next, handle === 'move' ? 'moveRemoval' : 'resizeRemoval', `keys:removal:${index}:${handle}`);
    } else {
      if (k.kind === 'delete') return setConfirmKeyframe(target.index);
      props.onKeyframesChange(nudgeKeyframe(keyframes, target.index, k.deltaMs, durMs), 'moveKeyframe', `keys:keyframe:${target.index}`);
    }
  };
  const focusHandle = (handle: string) => areaRef.current?.querySelector<HTMLElement>(`[data-handle="${handle}"]`)?.focus();
  useLayoutEffect(() => {
    const want = refocus.current;
    refocus.current = null;
    if (want && !areaRef.current?.contains(document.activeElement)) focusHandle(want);
  }, [removals]);
  // A caption block moved past a neighbour changes its index: the focus follows it there. The
  // editor closes a step when the focus leaves a handle; this move is the same handle, so its
  // focusout is kept from the editor and the burst stays one step.
  useLayoutEffect(() => {
    const want = refocusBlock.current;
    refocusBlock.current = null;
    if (!want) return;
    const keepStep = (e: FocusEvent) => e.stopPropagation();
    document.addEventListener('focusout', keepStep);
    focusHandle(want);
    document.removeEventListener('focusout', keepStep);
  }, [blocks]);

  // A deleted handle takes the focus with it: once the confirmation has closed, it goes to the
  // neighbour that took its place (or the one before it); with none left, to the first handle of
  // the area ('' below), so the focus stays on the timeline.
  const afterDelete = useRef<string | null>(null);
  const deleteRemoval = (next: Removal[], step: StepKind) => {
    afterDelete.current = next.length > 0 ? `removal:${Math.min(confirmRemoval ?? 0, next.length - 1)}:move` : '';
    props.onRemovalsChange(next, step);
  };
  const changeFromBlockMenu = (next: CaptionBlock[], step: StepKind) => {
    if (step === 'deleteCaption' && blocks) {
      const gone = blocks.findIndex((b, i) => next[i] !== b);
      afterDelete.current = next.length > 0 ? `caption:${Math.min(Math.max(0, gone), next.length - 1)}:move` : '';
    }
    props.onBlocksChange(next, step);
  };
  const deleteKeyframe = (next: FocusKeyframe[], step: StepKind) => {
    afterDelete.current = next.length > 0 ? `keyframe:${Math.min(confirmKeyframe ?? 0, next.length - 1)}` : '';
    props.onKeyframesChange(next, step);
  };
  const placeFocusAfterDelete = (e: Event) => {
    const want = afterDelete.current;
    afterDelete.current = null;
    if (want === null) return;
    const el = areaRef.current?.querySelector<HTMLElement>(want ? `[data-handle="${want}"]` : '[role="slider"]');
    if (!el) return;
    e.preventDefault();
    el.focus();
  };
  const slider = (label: string, valueMs: number, valueText: string, handle: string, maxMs = durMs, describedBy = hintId) => ({
    role: 'slider',
    tabIndex: 0,
    'aria-label': label,
    'aria-valuemin': 0,
    'aria-valuemax': Math.round(maxMs),
    'aria-valuenow': Math.round(valueMs),
    'aria-valuetext': valueText,
    'aria-describedby': describedBy,
    'data-handle': handle,
  });
  // Caption blocks live on the output timeline (removals taken out).
  const blockSlider = (label: string, valueMs: number, valueText: string, handle: string) =>
    slider(label, valueMs, valueText, handle, outputDur, blockHintId);

  const selection = drag?.kind === 'select' && drag.moved ? [Math.min(drag.from, drag.to), Math.max(drag.from, drag.to)] : null;

  // The dialogs sit outside the area: events inside a portal still bubble through the React tree,
  // and the area's pointer handlers would take the pointer from their buttons.
  return (
    <>
      <div
        ref={areaRef}
        className="relative select-none touch-none rounded-md border bg-muted/30 py-1"
        onPointerDown={onAreaDown}
        onPointerMove={onMove}
        onPointerUp={onUp}
        onPointerCancel={onUp}
        data-testid="track-area"
      >
        {/* Focus track */}
        <div className="relative h-9 border-b border-border/60" data-testid="focus-track">
          {[25, 50, 75].map((g) => (
            <div key={g} className="pointer-events-none absolute inset-x-0 border-t border-dashed border-border/70" style={{ top: `${100 - g}%` }} />
          ))}
          {shownKeyframes.length === 0 && (
            <span className="pointer-events-none absolute inset-0 flex items-center justify-center text-[11px] text-muted-foreground">
              {t('cut.preview.track.focus.empty')}
            </span>
          )}
          {shownKeyframes.map((k, i) => (
            <Tooltip key={i} content={`${formatEditorTime(k.atMs)} · ${Math.round(k.x * 100)}% · ${k.transition === 'ease' ? 'ease' : 'snap'}`}>
              <div
                {...slider(t('cut.preview.keyframeLabel', { n: i + 1, x: Math.round(k.x * 100) }), k.atMs, formatEditorTime(k.atMs), `keyframe:${i}`)}
                onKeyDown={(e) => onHandleKey(e, { kind: 'keyframe', index: i })}
                className={cn(
                  'absolute z-20 h-3 w-3 -translate-x-1/2 -translate-y-1/2 rotate-45 border-2 bg-background',
                  k.transition === 'ease' ? 'border-primary' : 'border-amber-500',
                )}
                style={{ left: pct(k.atMs), top: `${(1 - k.x) * 100}%` }}
                onPointerDown={(e) => begin(e, { kind: 'keyframe', index: i, list: keyframes })}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setConfirmKeyframe(i);
                }}
                data-testid="keyframe-diamond"
              />
            </Tooltip>
          ))}
        </div>

        {/* Caption track */}
        {shownBlocks && shownBlocks.length > 0 && (
          <div className="relative h-9 border-b border-border/60" data-testid="caption-track">
            {shownBlocks.map((b, i) => {
              const left = toRangeTime(removals, b.startMs);
              const right = toRangeTime(removals, b.endMs);
              return (
                <Tooltip key={i} content={`${((b.endMs - b.startMs) / 1000).toFixed(1)}s · ${editableText(b.text)}`}>
                  <div
                    className={cn(
                      'absolute bottom-2 top-2 z-10 flex items-center overflow-hidden rounded-sm border border-sky-500/70 bg-sky-500/25 px-1 text-[10px] text-foreground',
                      'data-[active=true]:bottom-0.5 data-[active=true]:top-0.5',
                    )}
                    data-active={i === activeBlock.current ? 'true' : 'false'}
                    style={{ left: pct(left), width: `max(12px, ${(frac(right) - frac(left)) * 100}%)` }}
                    onPointerDown={(e) => begin(e, { kind: 'block', index: i, handle: 'move', grabOffset: toOutputTime(removals, fracAt(e.clientX) * durMs) - b.startMs, list: shownBlocks })}
                    onContextMenu={(e) => {
                      e.preventDefault();
                      e.stopPropagation();
                      setBlockMenu({ index: i, x: e.clientX, y: e.clientY });
                    }}
                    data-testid="caption-block"
                  >
                    <span
                      {...blockSlider(t('cut.preview.handle.captionStart', { n: i + 1 }), b.startMs, formatEditorTime(b.startMs), `caption:${i}:start`)}
                      className="absolute inset-y-0 left-0 z-10 w-1.5 cursor-ew-resize bg-sky-500/60 focus-visible:outline-offset-[-2px]"
                      onPointerDown={(e) => begin(e, { kind: 'block', index: i, handle: 'start', grabOffset: 0, list: shownBlocks })}
                      onKeyDown={(e) => onHandleKey(e, { kind: 'block', index: i, handle: 'start' })}
                    />
                    {/* The grab area: pointer presses reach the block, which moves it. */}
                    <span
                      {...blockSlider(t('cut.preview.handle.caption', { n: i + 1 }), b.startMs, `${formatEditorTime(b.startMs)} – ${formatEditorTime(b.endMs)}`, `caption:${i}:move`)}
                      className="absolute inset-0 rounded-sm focus-visible:outline-offset-[-2px]"
                      onKeyDown={(e) => onHandleKey(e, { kind: 'block', index: i, handle: 'move' })}
                    />
                    <span className="truncate pl-1.5 pr-1.5">{editableText(b.text).replace(/\n/g, ' ')}</span>
                    <span
                      {...blockSlider(t('cut.preview.handle.captionEnd', { n: i + 1 }), b.endMs, formatEditorTime(b.endMs), `caption:${i}:end`)}
                      className="absolute inset-y-0 right-0 z-10 w-1.5 cursor-ew-resize bg-sky-500/60 focus-visible:outline-offset-[-2px]"
                      onPointerDown={(e) => begin(e, { kind: 'block', index: i, handle: 'end', grabOffset: 0, list: shownBlocks })}
                      onKeyDown={(e) => onHandleKey(e, { kind: 'block', index: i, handle: 'end' })}
                    />
                  </div>
                </Tooltip>
              );
            })}
          </div>
        )}

        {props.mediaLanes}

        {/* Removals across the whole area */}
        {shownRemovals.map((r, i) => {
          const span = `${formatEditorTime(r.startMs)} – ${formatEditorTime(r.endMs)}`;
          return (
            <Tooltip key={i} content={`${span}${r.reason ? ` · ${t(`tighten.reason.${r.reason}`)}` : ''}`}>
              <div
                className="absolute inset-y-0 z-30 cursor-grab border-x border-red-500/80"
                style={{
                  left: pct(r.startMs),
                  width: `max(10px, ${(frac(r.endMs) - frac(r.startMs)) * 100}%)`,
                  background: 'repeating-linear-gradient(45deg, rgba(239,68,68,0.35) 0 6px, rgba(239,68,68,0.15) 6px 12px)',
                }}
                onPointerDown={(e) => begin(e, { kind: 'removal', index: i, handle: 'move', grabOffset: fracAt(e.clientX) * durMs - r.startMs, list: removals })}
                onContextMenu={(e) => {
                  e.preventDefault();
                  setConfirmRemoval(i);
                }}
                data-testid="removal-block"
              >
                <span
                  {...slider(t('cut.preview.handle.removalStart', { n: i + 1 }), r.startMs, formatEditorTime(r.startMs), `removal:${i}:start`)}
                  className="absolute inset-y-0 -left-1 z-10 w-2 cursor-ew-resize"
                  onPointerDown={(e) => begin(e, { kind: 'removal', index: i, handle: 'start', grabOffset: 0, list: removals })}
                  onKeyDown={(e) => onHandleKey(e, { kind: 'removal', index: i, handle: 'start' })}
                />
                {/* The grab area: pointer presses reach the block, which moves the removal. */}
                <span
                  {...slider(t('cut.preview.handle.removal', { n: i + 1 }), r.startMs, span, `removal:${i}:move`)}
                  className="absolute inset-0"
                  onKeyDown={(e) => onHandleKey(e, { kind: 'removal', index: i, handle: 'move' })}
                />
                <span
                  {...slider(t('cut.preview.handle.removalEnd', { n: i + 1 }), r.endMs, formatEditorTime(r.endMs), `removal:${i}:end`)}
                  className="absolute inset-y-0 -right-1 z-10 w-2 cursor-ew-resize"
                  onPointerDown={(e) => begin(e, { kind: 'removal', index: i, handle: 'end', grabOffset: 0, list: removals })}
                  onKeyDown={(e) => onHandleKey(e, { kind: 'removal', index: i, handle: 'end' })}
                />
              </div>
            </Tooltip>
          );
        })}

        {selection && (
          <div
            className="pointer-events-none absolute inset-y-0 z-30 border-2 border-dashed border-red-500 bg-red-500/10"
            style={{ left: `${selection[0] * 100}%`, width: `${(selection[1] - selection[0]) * 100}%` }}
          />
        )}

        <div ref={playheadRef} className="pointer-events-none absolute inset-y-0 z-40 w-0.5 -translate-x-1/2 bg-primary" data-testid="track-playhead" />
      </div>
      <p id={hintId} className="sr-only">
        {t('cut.preview.handle.hint')}
      </p>
      <p id={blockHintId} className="sr-only">
        {t('cut.preview.handle.captionHint')}
      </p>
      {removals.length === 0 && (
        <p className="mt-1 text-[11px] text-muted-foreground" data-testid="removal-hint">
          {t('cut.preview.track.removals.empty')}
        </p>
      )}
      <DeleteConfirmations
        removals={removals}
        keyframes={keyframes}
        removalIndex={confirmRemoval}
        keyframeIndex={confirmKeyframe}
        onCloseRemoval={() => setConfirmRemoval(null)}
        onCloseKeyframe={() => setConfirmKeyframe(null)}
        onRemovalsChange={deleteRemoval}
        onKeyframesChange={deleteKeyframe}
        onCloseAutoFocus={placeFocusAfterDelete}
      />
      {blocks && (
        <CaptionBlockMenu
          menu={blockMenu}
          blocks={blocks}
          onClose={() => setBlockMenu(null)}
          onChange={changeFromBlockMenu}
          actions={blockActions}
          onCloseAutoFocus={placeFocusAfterDelete}
        />
      )}
    </>
  );
}
