// Images and clips drawn inside the crop window at their place and time: select, move and resize
// them with the pointer while paused; clips play in their own video elements kept in step.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { AlertTriangle, Pause } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/utils';
import { useClockValue, useMediaEditor } from './MediaEditorContext';
import { clipEffectMs, imageEffectMs, overlayVisual, type OverlayVisual } from './effects';
import { moveRect, resizeRect, RESIZE_HANDLES } from './geometry';
import { clipFileTimeSec, needsReseek } from './clipSync';
import { spanHolds } from './timeline';
import type { ImageOverlay, Rect, ResizeHandle, VideoOverlay } from './types';

/** Marks elements whose pointer presses keep the selected image (overlays, their panel, their lane). */
export const KEEP_IMAGE_SELECTION = 'data-media-keep-selection';

const DRAG_THRESHOLD_PX = 3;

export function OverlayLayer() {
  const media = useMediaEditor();
  const layerRef = useRef<HTMLDivElement>(null);
  const { imageOverlays, videoOverlays } = media.lists;
  const selected = media.selection;

  // A press outside images and their panel drops the selected image when it is off screen then.
  const selectedImage = selected?.kind === 'image' ? imageOverlays.find((o) => o.id === selected.id) : undefined;
  useEffect(() => {
    if (!selectedImage) return;
    const onDown = (e: PointerEvent) => {
      const target = e.target as Element | null;
      if (target?.closest?.(`[${KEEP_IMAGE_SELECTION}]`)) return;
      const at = media.toOutputMs(media.clock.getPositionMs());
      if (!spanHolds(selectedImage.startMs, selectedImage.durationMs, at)) media.select(null);
    };
    document.addEventListener('pointerdown', onDown, true);
    return () => document.removeEventListener('pointerdown', onDown, true);
  }, [selectedImage, media]);

  return (
    <div ref={layerRef} className="pointer-events-none absolute inset-0" data-testid="overlay-layer">
      {imageOverlays.map((o) => (
        <OverlayBox
          key={o.id}
          kind="image"
          overlay={o}
          timeOf={media.toOutputMs}
          startMs={o.startMs}
          effectMs={imageEffectMs(o.durationMs)}
          layerRef={layerRef}
          label={o.filePath}
          onRect={(r) => media.updateImage(o.id, r)}
        >
          <img src={media.previewUrl(o.filePath)} alt="" draggable={false} className="h-full w-full select-none object-fill" />
        </OverlayBox>
      ))}
      {videoOverlays.map((o) => (
        <OverlayBox
          key={o.id}
          kind="clip"
          overlay={o}
          timeOf={rangeTime}
          startMs={o.timelineStartMs}
          effectMs={clipEffectMs(o.effectDurMs, o.durationMs)}
          layerRef={layerRef}
          label={o.filePath}
          onRect={(r) => media.updateClip(o.id, r)}
        >
          <ClipVideo clip={o} />
        </OverlayBox>
      ))}
    </div>
  );
}

const rangeTime = (positionMs: number) => positionMs;

interface BoxProps {
  kind: 'image' | 'clip';
  overlay: ImageOverlay | VideoOverlay;
  /** Maps the range position to the overlay's own timeline (output time for images). */
  timeOf(positionMs: number): number;
  startMs: number;
  effectMs: number;
  layerRef: React.RefObject<HTMLDivElement | null>;
  label: string;
  onRect(rect: Rect): void;
  children: ReactNode;
}

type Drag = { mode: 'move' | ResizeHandle; x0: number; y0: number; w: number; h: number; rect: Rect; moved: boolean };

function OverlayBox({ kind, overlay, timeOf, startMs, effectMs, layerRef, label, onRect, children }: BoxProps) {
  const media = useMediaEditor();
  const t = useT();
  const selected = media.selection?.kind === kind && media.selection.id === overlay.id;
  const drag = useRef<Drag | null>(null);
  const shown = useClockValue((p) => spanHolds(startMs, overlay.durationMs, timeOf(p)));

  // Entry and exit effects change every frame: written straight to the element.
  const effectRef = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const paint = (positionMs: number) => {
      const el = effectRef.current;
      if (!el) return;
      const v = overlayVisual(overlay.effectIn, overlay.effectOut, timeOf(positionMs) - startMs, overlay.durationMs, effectMs, overlay.opacity);
      el.style.opacity = String(v.opacity);
      el.style.transform = visualTransform(v);
    };
    paint(media.clock.getPositionMs());
    return media.clock.subscribe(paint);
  }, [media.clock, overlay.effectIn, overlay.effectOut, overlay.durationMs, overlay.opacity, startMs, effectMs, timeOf]);

  const begin = (mode: Drag['mode']) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    const box = layerRef.current?.getBoundingClientRect();
    if (!box || box.width <= 0 || box.height <= 0) return;
    const { x, y, width, height } = overlay;
    drag.current = { mode, x0: e.clientX, y0: e.clientY, w: box.width, h: box.height, rect: { x, y, width, height }, moved: false };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };

  const move = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    const px = e.clientX - d.x0;
    const py = e.clientY - d.y0;
    if (!d.moved && Math.hypot(px, py) < DRAG_THRESHOLD_PX) return;
    d.moved = true;
    // Moving and resizing wait for the video to be paused.
    if (media.playing) return;
    if (!selected) media.select({ kind, id: overlay.id });
    const dx = px / d.w;
    const dy = py / d.h;
    onRect(d.mode === 'move' ? moveRect(d.rect, dx, dy) : resizeRect(d.rect, d.mode, dx, dy));
  };

  const end = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    drag.current = null;
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    if (d && !d.moved && d.mode === 'move') media.select(selected ? null : { kind, id: overlay.id });
  };

  return (
    <div
      {...{ [KEEP_IMAGE_SELECTION]: '' }}
      data-testid={`${kind}-overlay`}
      data-overlay-id={overlay.id}
      aria-label={label}
      className={cn('absolute', shown ? 'pointer-events-auto' : 'pointer-events-none invisible')}
      style={{
        left: `${overlay.x * 100}%`,
        top: `${overlay.y * 100}%`,
        width: `${overlay.width * 100}%`,
        height: `${overlay.height * 100}%`,
        zIndex: 10 + overlay.zIndex,
      }}
    >
      <div
        ref={effectRef}
        className={cn('h-full w-full touch-none', media.playing ? 'cursor-pointer' : 'cursor-move')}
        onPointerDown={begin('move')}
        onPointerMove={move}
        onPointerUp={end}
        onPointerCancel={end}
      >
        {children}
      </div>
      {selected && shown && (
        <>
          <div className="pointer-events-none absolute inset-0 outline outline-2 outline-primary" />
          {!media.playing &&
            RESIZE_HANDLES.map((h) => (
              <span
                key={h}
                data-testid={`resize-${h}`}
                className="absolute h-2.5 w-2.5 -translate-x-1/2 -translate-y-1/2 touch-none rounded-sm border border-primary bg-background"
                style={{ ...handlePlace(h), cursor: `${h}-resize` }}
                onPointerDown={begin(h)}
                onPointerMove={move}
                onPointerUp={end}
                onPointerCancel={end}
              />
            ))}
          {media.playing && (
            <div className="absolute -top-9 left-1/2 -translate-x-1/2">
              <Tooltip content={t('imageOverlay.pauseToMoveHint')}>
                <button
                  type="button"
                  className="flex items-center gap-1 whitespace-nowrap rounded-md bg-background/90 px-2 py-1 text-xs font-medium text-foreground shadow"
                  onPointerDown={(e) => e.stopPropagation()}
                  onClick={(e) => {
                    e.stopPropagation();
                    media.pause();
                  }}
                >
                  <Pause className="h-3 w-3" />
                  {t('imageOverlay.pauseToMove')}
                </button>
              </Tooltip>
            </div>
          )}
        </>
      )}
    </div>
  );
}

function visualTransform(v: OverlayVisual): string {
  return `translate(${v.shiftX * 100}%, ${v.shiftY * 100}%) scale(${v.scale})`;
}

function handlePlace(h: ResizeHandle): { left: string; top: string } {
  const left = h.includes('w') ? '0%' : h.includes('e') ? '100%' : '50%';
  const top = h.includes('n') ? '0%' : h.includes('s') ? '100%' : '50%';
  return { left, top };
}

/** A clip's own video element: kept at the cut's position, playing with the editor. */
function ClipVideo({ clip }: { clip: VideoOverlay }) {
  const media = useMediaEditor();
  const ref = useRef<HTMLVideoElement>(null);
  const [failed, setFailed] = useState(false);
  const src = media.previewUrl(clip.filePath);

  useEffect(() => setFailed(false), [src]);

  useEffect(() => {
    const el = ref.current;
    if (!el || failed) return;
    el.volume = Math.min(1, Math.max(0, clip.volume));
    const sync = (positionMs: number) => {
      if (!spanHolds(clip.timelineStartMs, clip.durationMs, positionMs)) {
        if (!el.paused) el.pause();
        return;
      }
      const target = clipFileTimeSec(clip, positionMs);
      if (needsReseek(el.currentTime, target)) el.currentTime = target;
      // play() rejects when a pause or a seek interrupts it; the next sync starts it again.
      if (media.playing && el.paused) el.play().catch(() => undefined);
      if (!media.playing && !el.paused) el.pause();
    };
    sync(media.clock.getPositionMs());
    return media.clock.subscribe(sync);
  }, [clip, media.clock, media.playing, failed]);

  useEffect(() => {
    const el = ref.current;
    return () => {
      el?.pause();
      el?.removeAttribute('src');
      el?.load();
    };
  }, []);

  if (failed) {
    return (
      <div className="flex h-full w-full items-center justify-center bg-black/80 text-amber-400" data-testid="clip-failed">
        <AlertTriangle className="h-6 w-6" />
      </div>
    );
  }
  return (
    <video
      ref={ref}
      src={src}
      preload="auto"
      playsInline
      className="h-full w-full select-none object-cover"
      onError={() => setFailed(true)}
    />
  );
}
