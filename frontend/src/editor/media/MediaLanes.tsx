// The image track, the clip track and the audio lanes of the editor's timeline.
import { useEffect, useRef, useState } from 'react';
import { useT } from '@/stores/LocaleProvider';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { baseName, cn } from '@/lib/utils';
import { useMediaEditor } from './MediaEditorContext';
import { LaneBlock, useLaneHint, type BlockDrag } from './LaneBlock';
import { KEEP_IMAGE_SELECTION } from './OverlayLayer';
import { audioTrackBlock, dragAudioTrack, dragSpan, type Span } from './lanes';
import { spanHolds } from './timeline';
import type { AudioTrack } from './types';

/** The slider names of an image's or a clip's block: the item ("Image logo.png") and its edges. */
function overlayLabels(t: ReturnType<typeof useT>, kind: 'image' | 'clip', path: string) {
  const name = baseName(path);
  return { move: t(`cut.preview.handle.${kind}`, { name }), start: t(`cut.preview.handle.${kind}Start`, { name }), end: t(`cut.preview.handle.${kind}End`, { name }) };
}

export const IMAGE_LANE_PX = 36;
export const CLIP_LANE_PX = 36;
export const AUDIO_LANE_PX = 26;
export const AUDIO_LANE_GAP_PX = 4;

/** All media lanes, top to bottom: images, clips (when there are some), audio. */
export function MediaLanes() {
  const media = useMediaEditor();
  return (
    <div className="flex flex-col gap-1">
      <ImageTrack />
      {media.lists.videoOverlays.length > 0 && <ClipTrack />}
      <AudioLanes />
    </div>
  );
}

/**
 * Where the focus goes once a block's removal confirmation has closed: back where it was when the
 * removal was asked for, or, when that block is gone, to the first block left in the lane (the
 * timeline's first handle when the lane is empty).
 */
function useFocusAfterRemove() {
  const lane = useRef<HTMLDivElement | null>(null);
  const opener = useRef<Element | null>(null);
  const ask = (open: () => void) => () => {
    opener.current = document.activeElement;
    open();
  };
  const onCloseAutoFocus = (e: Event) => {
    const from = opener.current;
    opener.current = null;
    if (!from || from.isConnected) return;
    const next =
      lane.current?.querySelector<HTMLElement>('[role="slider"][data-handle="move"]') ??
      lane.current?.closest('[data-testid="track-area"]')?.querySelector<HTMLElement>('[role="slider"]');
    if (!next) return;
    e.preventDefault();
    next.focus();
  };
  return { lane, ask, onCloseAutoFocus };
}

/** Holds the span a drag started from, so every move is computed from the press. */
function useDragOrigin<T>() {
  const origin = useRef<T | null>(null);
  return origin;
}

export function ImageTrack() {
  const media = useMediaEditor();
  const t = useT();
  const origin = useDragOrigin<Span>();
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const laneMs = Math.max(1, media.outputMs);
  const { hintId, hint } = useLaneHint();
  const refocus = useFocusAfterRemove();

  return (
    <div ref={refocus.lane} className="relative rounded bg-muted/40" style={{ height: IMAGE_LANE_PX }} data-testid="image-track" {...{ [KEEP_IMAGE_SELECTION]: '' }}>
      {media.lists.imageOverlays.map((o) => (
        <LaneBlock
          key={o.id}
          testId="image-block"
          left={o.startMs / laneMs}
          width={o.durationMs / laneMs}
          minWidthPx={20}
          laneMs={laneMs}
          handles={['start', 'end']}
          onPress={() => {
            origin.current = { startMs: o.startMs, durationMs: o.durationMs };
            media.select({ kind: 'image', id: o.id });
          }}
          onDrag={(mode, delta) => origin.current && media.updateImage(o.id, dragSpan(origin.current, mode, delta, laneMs))}
          onContextMenu={() => setConfirmId(o.id)}
          onDelete={refocus.ask(() => setConfirmId(o.id))}
          labels={overlayLabels(t, 'image', o.filePath)}
          hintId={hintId}
          className={cn('bg-sky-700/90 text-[11px] text-white', media.selection?.id === o.id && 'ring-2 ring-primary')}
          liveClassName="bg-sky-800"
          isLive={(p) => spanHolds(o.startMs, o.durationMs, media.toOutputMs(p))}
          title={baseName(o.filePath)}
        >
          <span className="truncate">{baseName(o.filePath)}</span>
        </LaneBlock>
      ))}
      <ConfirmDialog
        open={confirmId !== null}
        onOpenChange={(open) => !open && setConfirmId(null)}
        title={t('cut.preview.images.removeConfirm')}
        confirmLabel={t('cut.preview.media.removeConfirm.ok')}
        cancelLabel={t('cut.preview.media.removeConfirm.cancel')}
        destructive
        onCloseAutoFocus={refocus.onCloseAutoFocus}
        onConfirm={async () => {
          if (confirmId) media.removeImage(confirmId);
        }}
      />
      {hint}
    </div>
  );
}

/** The clip lane over the range; `compact` is the Clips tab's smaller copy. */
export function ClipTrack({ compact = false }: { compact?: boolean }) {
  const media = useMediaEditor();
  const t = useT();
  const origin = useDragOrigin<Span>();
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const laneMs = Math.max(1, media.durMs);
  const { hintId, hint } = useLaneHint();
  const refocus = useFocusAfterRemove();

  return (
    <div ref={refocus.lane} className="relative rounded bg-muted/40" style={{ height: compact ? 24 : CLIP_LANE_PX }} data-testid={compact ? 'clip-lane-compact' : 'clip-track'}>
      {media.lists.videoOverlays.map((o) => (
        <LaneBlock
          key={o.id}
          testId="clip-block"
          left={o.timelineStartMs / laneMs}
          width={o.durationMs / laneMs}
          minWidthPx={compact ? 14 : 20}
          laneMs={laneMs}
          handles={['start', 'end']}
          onPress={() => {
            origin.current = { startMs: o.timelineStartMs, durationMs: o.durationMs };
            media.select({ kind: 'clip', id: o.id });
          }}
          onDrag={(mode, delta) => {
            if (!origin.current) return;
            const s = dragSpan(origin.current, mode, delta, laneMs);
            media.updateClip(o.id, { timelineStartMs: s.startMs, durationMs: s.durationMs });
          }}
          onContextMenu={() => setConfirmId(o.id)}
          onDelete={refocus.ask(() => setConfirmId(o.id))}
          labels={overlayLabels(t, 'clip', o.filePath)}
          hintId={hintId}
          className={cn('bg-violet-700/85 text-[11px] text-white', media.selection?.id === o.id && 'ring-2 ring-primary')}
          liveClassName="bg-violet-800"
          isLive={(p) => spanHolds(o.timelineStartMs, o.durationMs, p)}
          title={compact ? `${(o.durationMs / 1000).toFixed(1)}s` : baseName(o.filePath)}
        >
          {!compact && <span className="truncate">{baseName(o.filePath)}</span>}
        </LaneBlock>
      ))}
      <ConfirmDialog
        open={confirmId !== null}
        onOpenChange={(open) => !open && setConfirmId(null)}
        title={t('cut.preview.clips.removeConfirm')}
        confirmLabel={t('cut.preview.media.removeConfirm.ok')}
        cancelLabel={t('cut.preview.media.removeConfirm.cancel')}
        destructive
        onCloseAutoFocus={refocus.onCloseAutoFocus}
        onConfirm={async () => {
          if (confirmId) media.removeClip(confirmId);
        }}
      />
      {hint}
    </div>
  );
}

export function AudioLanes() {
  const media = useMediaEditor();
  const t = useT();
  const tracks = media.lists.audioTracks;
  const [menu, setMenu] = useState<{ id: string; x: number; y: number } | null>(null);
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const { hintId, hint } = useLaneHint();
  const refocus = useFocusAfterRemove();

  useEffect(() => {
    if (!menu) return;
    const close = (e: PointerEvent) => {
      if (!(e.target as Element | null)?.closest?.('[data-track-menu]')) setMenu(null);
    };
    document.addEventListener('pointerdown', close, true);
    return () => document.removeEventListener('pointerdown', close, true);
  }, [menu]);

  if (tracks.length === 0) {
    return (
      <div className="flex items-center rounded border border-dashed px-2 text-xs text-muted-foreground" style={{ height: AUDIO_LANE_PX }} data-testid="audio-lanes">
        {t('cut.preview.track.audio.empty')}
      </div>
    );
  }
  return (
    <div ref={refocus.lane} className="flex flex-col" style={{ gap: AUDIO_LANE_GAP_PX }} data-testid="audio-lanes">
      {tracks.map((track) => (
        <AudioLane key={track.id} track={track} hintId={hintId} onMenu={(x, y) => setMenu({ id: track.id, x, y })} onDelete={refocus.ask(() => setConfirmId(track.id))} />
      ))}
      {hint}
      {menu && (
        <div
          data-track-menu=""
          role="menu"
          onPointerDown={(e) => e.stopPropagation()}
          className="fixed z-popover min-w-36 rounded-md border bg-popover p-1 text-sm text-popover-foreground shadow-md"
          style={{ left: menu.x, top: menu.y }}
        >
          <button
            type="button"
            role="menuitem"
            className="w-full rounded px-2 py-1.5 text-left text-destructive hover:bg-accent"
            onClick={() => {
              setConfirmId(menu.id);
              setMenu(null);
            }}
          >
            {t('cut.preview.audio.deleteTrack')}
          </button>
        </div>
      )}
      <ConfirmDialog
        open={confirmId !== null}
        onOpenChange={(open) => !open && setConfirmId(null)}
        title={t('cut.preview.audio.deleteTrack.confirm')}
        confirmLabel={t('cut.preview.audio.deleteTrack.ok')}
        cancelLabel={t('cut.preview.audio.deleteTrack.cancel')}
        destructive
        onCloseAutoFocus={refocus.onCloseAutoFocus}
        onConfirm={async () => {
          if (confirmId) media.removeTrack(confirmId);
        }}
      />
    </div>
  );
}

function AudioLane({ track, hintId, onMenu, onDelete }: { track: AudioTrack; hintId: string; onMenu(x: number, y: number): void; onDelete(): void }) {
  const media = useMediaEditor();
  const t = useT();
  const origin = useRef<AudioTrack | null>(null);
  const cutMs = Math.max(1, media.durMs);
  const block = audioTrackBlock(track, cutMs);
  const selected = media.selection?.kind === 'track' && media.selection.id === track.id;

  const onDrag = (mode: BlockDrag, delta: number) => {
    if (!origin.current || mode === 'start') return;
    media.updateTrack(track.id, dragAudioTrack(origin.current, mode, delta, cutMs));
  };

  return (
    <div className="relative rounded bg-muted/40" style={{ height: AUDIO_LANE_PX }}>
      <LaneBlock
        testId="audio-block"
        left={block.startMs / cutMs}
        width={block.lengthMs / cutMs}
        minWidthPx={12}
        laneMs={cutMs}
        handles={['end']}
        onPress={() => {
          origin.current = track;
          media.select({ kind: 'track', id: track.id });
        }}
        onDrag={onDrag}
        onContextMenu={(e) => onMenu(e.clientX, e.clientY)}
        onDelete={onDelete}
        labels={{ move: t('cut.preview.handle.audio', { name: baseName(track.path) }), end: t('cut.preview.handle.audioEnd', { name: baseName(track.path) }) }}
        hintId={hintId}
        className={cn('bg-emerald-800/85 text-[11px] text-white', selected && 'ring-2 ring-primary')}
        style={
          block.loops
            ? { backgroundImage: 'repeating-linear-gradient(135deg, rgba(255,255,255,0.22) 0 6px, transparent 6px 12px)' }
            : undefined
        }
        title={baseName(track.path)}
      >
        <span className="truncate">{baseName(track.path)}</span>
        {block.loops && (
          <span className="ml-1 shrink-0 font-semibold" data-testid="audio-loop-mark">
            ↻
          </span>
        )}
      </LaneBlock>
    </div>
  );
}
