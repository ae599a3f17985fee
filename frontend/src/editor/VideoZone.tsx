// The player area: the source at the largest 16:9 box, the 9:16 crop window with its focus label,
// the darkened sides, the vignette, the caption layer and the states of the video.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { AlertTriangle } from 'lucide-react';
import { Spinner } from '@/components/ui/spinner';
import { useT } from '@/stores/LocaleProvider';
import type { CaptionBlock, FocusKeyframe, Removal } from '@/lib/cutEditorState';
import type { CaptionStyle } from './lib/captionStyle';
import { CROP_WIDTH_FRACTION, cropLeftFraction, focusAt, focusFromPointer } from './lib/focus';
import { blockAnimation, blockIndexAt } from './lib/captions';
import { toOutputTime } from './lib/removals';
import { drawCaptionBlock } from './captionDraw';
import { drawCaptionWords } from './wordCaptionDraw';
import { wordsAt, type CaptionLayout } from '@/lib/wordCaptions';
import type { Player } from './usePlayer';
import { countRender } from './renderCount';
import { videoErrorText } from './texts';

/** What this engine says it can play; asked only when the video failed. */
function canPlayType(type: string): string {
  return document.createElement('video').canPlayType(type);
}

const HANDOFF_MS = 280;
const HANDOFF_GAP_MS = 300;

export interface VideoZoneProps {
  player: Player;
  src: string;
  durMs: number;
  removals: Removal[];
  keyframes: FocusKeyframe[];
  mirrored: boolean;
  onDropKeyframe(x: number): void;
  /** layout: the word-by-word screens when the style lights words (null: whole cues). */
  captions: { blocks: CaptionBlock[]; style: CaptionStyle; delayMs: number; layout?: CaptionLayout | null } | null;
  moveMode: boolean;
  onMoveCaptions(customX: number, customY: number): void;
  /** Overlays drawn inside the crop window (images and clips). */
  overlaySlot?: ReactNode;
}

interface Geometry {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Largest 16:9 box inside the zone less 32 px each way, centred. */
function fitBox(w: number, h: number): Geometry {
  const aw = Math.max(0, w - 32);
  const ah = Math.max(0, h - 32);
  const width = Math.min(aw, (ah * 16) / 9);
  const height = (width * 9) / 16;
  return { left: (w - width) / 2, top: (h - height) / 2, width, height };
}

export function VideoZone(props: VideoZoneProps) {
  countRender('VideoZone');
  const t = useT();
  const { player, src, removals, keyframes, mirrored, captions, moveMode } = props;
  const zoneRef = useRef<HTMLDivElement | null>(null);
  const cropRef = useRef<HTMLDivElement | null>(null);
  const leftShadeRef = useRef<HTMLDivElement | null>(null);
  const rightShadeRef = useRef<HTMLDivElement | null>(null);
  const labelRef = useRef<HTMLSpanElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const [box, setBox] = useState<Geometry>({ left: 0, top: 0, width: 0, height: 0 });
  const drag = useRef<{ x: number; startX: number; moved: boolean } | null>(null);
  const live = useRef(props);
  live.current = props;
  const boxRef = useRef(box);
  boxRef.current = box;
  const cropLeftPx = useRef(0);

  useLayoutEffect(() => {
    const el = zoneRef.current;
    if (!el) return;
    const measure = () => setBox(fitBox(el.clientWidth, el.clientHeight));
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const cropWidth = box.width * CROP_WIDTH_FRACTION;

  // Writes the crop window for a focus x straight to the elements.
  const placeCrop = useCallback((x: number) => {
    const b = boxRef.current;
    const cw = b.width * CROP_WIDTH_FRACTION;
    const left = cropLeftFraction(x, live.current.mirrored) * b.width;
    cropLeftPx.current = left;
    if (cropRef.current) cropRef.current.style.transform = `translateX(${left}px)`;
    if (leftShadeRef.current) leftShadeRef.current.style.width = `${left}px`;
    if (rightShadeRef.current) {
      rightShadeRef.current.style.left = `${left + cw}px`;
      rightShadeRef.current.style.width = `${Math.max(0, b.width - left - cw)}px`;
    }
    if (labelRef.current) labelRef.current.textContent = `x ${Math.round(x * 100)}%`;
  }, []);

  const lastCaptionKey = useRef('');

  const drawCaptions = useCallback((posMs: number, force = false) => {
    const canvas = canvasRef.current;
    const c = live.current.captions;
    const b = boxRef.current;
    if (!canvas) return;
    const ctx = canvas.getContext('2d');
    if (!ctx) return;
    if (!c || c.blocks.length === 0 || b.width <= 0) {
      if (lastCaptionKey.current !== '') ctx.clearRect(0, 0, canvas.width, canvas.height);
      lastCaptionKey.current = '';
      return;
    }
    const outT = toOutputTime(live.current.removals, posMs) - c.delayMs;
    const i = blockIndexAt(c.blocks, outT);
    const cw = b.width * CROP_WIDTH_FRACTION;
    const crop = { left: cropLeftPx.current, top: 0, width: cw, height: b.height };
    if (c.layout && c.layout.mode !== 'classic') {
      const words = wordsAt(c.layout, outT);
      const wordKey = `w:${words.map((w) => `${w.word.x},${w.word.baseline}${w.look[0]}`).join(';')}:${crop.left}`;
      if (!force && wordKey === lastCaptionKey.current) return;
      lastCaptionKey.current = wordKey;
      const dpr = window.devicePixelRatio || 1;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.clearRect(0, 0, b.width, b.height);
      drawCaptionWords(ctx, c.layout, words, c.style, crop);
      return;
    }
    // Hand-off: a block following within 300 ms slides in over the 280 ms after the previous ends.
    let handoff: { prev: CaptionBlock; next: CaptionBlock; p: number } | null = null;
    if (c.style.animationEffect === 'none' && c.style.positionMode !== 'custom') {
      for (let j = 0; j < c.blocks.length - 1; j++) {
        const prev = c.blocks[j];
        const next = c.blocks[j + 1];
        if (next.startMs - prev.endMs <= HANDOFF_GAP_MS && outT >= prev.endMs && outT < prev.endMs + HANDOFF_MS) {
          handoff = { prev, next, p: (outT - prev.endMs) / HANDOFF_MS };
          break;
        }
      }
    }
    const anim = i >= 0 ? blockAnimation(c.style, c.blocks[i], outT - c.blocks[i].startMs) : null;
    const key = handoff
      ? `h:${handoff.prev.startMs}:${Math.round(handoff.p * 60)}:${crop.left}`
      : `${i}:${anim ? Math.round(anim.opacity * 60) : 0}:${anim?.zoom?.toFixed(2)}:${anim?.slide?.toFixed(2)}:${crop.left}`;
    if (!force && key === lastCaptionKey.current) return;
    lastCaptionKey.current = key;
    const dpr = window.devicePixelRatio || 1;
    ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
    ctx.clearRect(0, 0, b.width, b.height);
    if (handoff) {
      ctx.save();
      ctx.beginPath();
      ctx.rect(crop.left, 0, cw, b.height);
      ctx.clip();
      drawCaptionBlock(ctx, handoff.prev.text, c.style, b.height, crop, { opacity: 1 - handoff.p, shiftX: -handoff.p * cw });
      drawCaptionBlock(ctx, handoff.next.text, c.style, b.height, crop, { opacity: 1, shiftX: (1 - handoff.p) * cw });
      ctx.restore();
    } else if (i >= 0 && anim) {
      drawCaptionBlock(ctx, c.blocks[i].text, c.style, b.height, crop, anim);
    }
  }, []);

  const onFrame = useCallback((posMs: number) => {
    const x = drag.current ? drag.current.x : focusAt(live.current.keyframes, posMs);
    placeCrop(x);
    drawCaptions(posMs);
  }, [placeCrop, drawCaptions]);

  useEffect(() => player.clock.subscribe(onFrame), [player.clock, onFrame]);

  // Size the canvas to the box and redraw whenever an input changes.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (canvas) {
      const dpr = window.devicePixelRatio || 1;
      canvas.width = Math.max(1, Math.round(box.width * dpr));
      canvas.height = Math.max(1, Math.round(box.height * dpr));
    }
    const pos = player.clock.getPositionMs();
    placeCrop(drag.current ? drag.current.x : focusAt(keyframes, pos));
    drawCaptions(pos, true);
  }, [box, keyframes, mirrored, captions, removals, player.clock, placeCrop, drawCaptions]);

  // Focus drag on the video box.
  const boxEl = useRef<HTMLDivElement | null>(null);
  const onPointerDown = (e: React.PointerEvent) => {
    if (e.button !== 0 || moveMode || !boxEl.current) return;
    const rect = boxEl.current.getBoundingClientRect();
    drag.current = { x: focusFromPointer(e.clientX, rect.left, rect.width, mirrored), startX: e.clientX, moved: false };
    boxEl.current.setPointerCapture(e.pointerId);
    onFrame(player.clock.getPositionMs());
  };
  const onPointerMove = (e: React.PointerEvent) => {
    if (!drag.current || !boxEl.current) return;
    const rect = boxEl.current.getBoundingClientRect();
    const d = drag.current;
    drag.current = { ...d, x: focusFromPointer(e.clientX, rect.left, rect.width, mirrored), moved: d.moved || Math.abs(e.clientX - d.startX) > 2 };
    onFrame(player.clock.getPositionMs());
  };
  const onPointerUp = () => {
    if (!drag.current) return;
    const { x, moved } = drag.current;
    drag.current = null;
    // A press without a drag leaves the focus where the keyframes put it.
    if (moved) props.onDropKeyframe(x);
    else onFrame(player.clock.getPositionMs());
  };

  // Caption move layer.
  const moving = useRef(false);
  const moveTo = (e: React.PointerEvent) => {
    if (!boxEl.current) return;
    const rect = boxEl.current.getBoundingClientRect();
    const cw = rect.width * CROP_WIDTH_FRACTION;
    const cx = (e.clientX - rect.left - cropLeftPx.current) / cw;
    const cy = (e.clientY - rect.top) / rect.height;
    props.onMoveCaptions(Math.min(1, Math.max(0, cx)), Math.min(1, Math.max(0, cy)));
  };

  return (
    <div ref={zoneRef} className="relative min-h-[220px] flex-1 overflow-hidden rounded-md bg-black/90" data-testid="video-zone">
      <div
        ref={boxEl}
        className="absolute cursor-ew-resize touch-none select-none overflow-hidden"
        style={{ left: box.left, top: box.top, width: box.width, height: box.height }}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        data-testid="video-box"
      >
        <video
          ref={player.videoRef}
          src={src}
          preload="auto"
          playsInline
          className="absolute inset-0 h-full w-full object-fill"
          onCanPlay={player.handlers.onCanPlay}
          onLoadedMetadata={player.handlers.onLoadedMetadata}
          onError={player.handlers.onError}
        />
        <div ref={leftShadeRef} className="pointer-events-none absolute inset-y-0 left-0 bg-black/55" />
        <div ref={rightShadeRef} className="pointer-events-none absolute inset-y-0 bg-black/55" />
        <div
          ref={player.vignetteRef}
          className="pointer-events-none absolute inset-0"
          style={{ opacity: 0, background: 'radial-gradient(ellipse at center, transparent 45%, rgba(0,0,0,0.85) 100%)' }}
        />
        <canvas ref={canvasRef} className="pointer-events-none absolute inset-0 h-full w-full" data-testid="caption-layer" />
        <div
          ref={cropRef}
          className="absolute inset-y-0 left-0 border-2 border-white"
          style={{ width: cropWidth, pointerEvents: 'none' }}
          data-testid="crop-window"
        >
          {(['left-0 top-0 border-l-4 border-t-4', 'right-0 top-0 border-r-4 border-t-4', 'left-0 bottom-0 border-l-4 border-b-4', 'right-0 bottom-0 border-r-4 border-b-4'] as const).map((c) => (
            <span key={c} className={`absolute h-3 w-3 border-white ${c}`} />
          ))}
          <span ref={labelRef} className="absolute left-1/2 top-2 -translate-x-1/2 rounded bg-black/70 px-1.5 py-0.5 font-mono text-[11px] text-white">
            x 50%
          </span>
          {props.overlaySlot}
        </div>
        {moveMode && (
          <div
            className="absolute inset-0 cursor-move bg-primary/10"
            title={t('subtitle.dragHint')}
            onPointerDown={(e) => {
              e.stopPropagation();
              moving.current = true;
              (e.currentTarget as HTMLElement).setPointerCapture(e.pointerId);
              moveTo(e);
            }}
            onPointerMove={(e) => moving.current && moveTo(e)}
            onPointerUp={() => (moving.current = false)}
            data-testid="caption-drag-layer"
          />
        )}
      </div>
      {!player.ready && !player.error && (
        <div className="pointer-events-none absolute inset-0 flex items-center justify-center gap-2 text-sm text-white">
          <Spinner />
          {t('cut.preview.videoLoading')}
        </div>
      )}
      {(player.error || player.playError) && (
        <div className="absolute inset-x-0 top-4 mx-auto flex w-fit max-w-[80%] items-start gap-2 rounded-md bg-black/80 px-3 py-2 text-sm text-white" role="alert">
          <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0 text-amber-400" />
          <div>
            <p className="font-medium">{player.error ? t('cut.preview.videoError') : t('cut.preview.playError')}</p>
            <p className="text-xs opacity-80" data-testid="video-error-detail">
              {t(player.error ? videoErrorText(player.error, canPlayType) : player.playError !== 'play' ? player.playError : '')}
            </p>
          </div>
        </div>
      )}
      {player.updating && (
        <div className="pointer-events-none absolute bottom-4 left-1/2 -translate-x-1/2 rounded-md bg-black/75 px-3 py-1 text-xs text-white">
          {t('cut.preview.updating')}
        </div>
      )}
    </div>
  );
}

export { fitBox };
