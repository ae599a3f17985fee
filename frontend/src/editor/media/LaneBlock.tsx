// One draggable block on a timeline lane: the middle moves it, the edge handles resize it.
// Presses are kept from the track area underneath, where they would start a removal selection.
// The middle and the edges are also sliders for the keyboard: a key press is a short drag (a
// press, one travel, a release), so the lane's own rules clamp it and its undo steps join it.
import {
  useId, useRef, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent,
  type PointerEvent as ReactPointerEvent, type ReactNode,
} from 'react';
import { useT } from '@/stores/LocaleProvider';
import { cn } from '@/lib/utils';
import { formatEditorTime } from '@/lib/format';
import { handleKeyOf, laneTravel } from '../lib/handleKeys';
import { useClockValue } from './MediaEditorContext';

export type BlockDrag = 'move' | 'start' | 'end';

interface Props {
  /** Left edge and width as fractions of the lane. */
  left: number;
  width: number;
  minWidthPx: number;
  /** Lane length in ms, to turn pointer travel into time. */
  laneMs: number;
  /** Which edge handles the block has. */
  handles: BlockDrag[];
  /** Called on every pointer move with the travel since the press, in ms. */
  onDrag(mode: BlockDrag, deltaMs: number): void;
  /** Called at the press, before any travel. */
  onPress?(): void;
  onDragEnd?(): void;
  onContextMenu?(e: ReactMouseEvent<HTMLDivElement>): void;
  className?: string;
  /** Whether the playhead is over the block now, and the class it then gets. */
  isLive?(positionMs: number): boolean;
  liveClassName?: string;
  style?: CSSProperties;
  title?: string;
  testId?: string;
  /** Accessible names of the middle and of the edge handles the block has. */
  labels: { move: string; start?: string; end?: string };
  /** The id of the keys' hint (see useLaneHint). */
  hintId?: string;
  /** Asks to remove the block (Delete on a focused handle). */
  onDelete?(): void;
  children?: ReactNode;
}

/** The hint every lane block's handles point to, once per lane: its id and the hidden text. */
export function useLaneHint(): { hintId: string; hint: ReactNode } {
  const t = useT();
  const hintId = useId();
  return {
    hintId,
    hint: (
      <p id={hintId} className="sr-only">
        {t('cut.preview.handle.laneHint')}
      </p>
    ),
  };
}

export function LaneBlock(props: Props) {
  const { left, width, minWidthPx, laneMs, handles, onDrag, onPress, onDragEnd, onContextMenu, className, isLive, liveClassName, style, title, testId, labels, hintId, onDelete, children } = props;
  const live = useClockValue((p) => (isLive ? isLive(p) : false));
  const ref = useRef<HTMLDivElement>(null);
  const drag = useRef<{ mode: BlockDrag; x0: number; lanePx: number } | null>(null);

  const begin = (mode: BlockDrag) => (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    e.stopPropagation();
    e.preventDefault();
    onPress?.();
    const lane = ref.current?.parentElement?.getBoundingClientRect();
    if (!lane || lane.width <= 0) return;
    drag.current = { mode, x0: e.clientX, lanePx: lane.width };
    e.currentTarget.setPointerCapture?.(e.pointerId);
  };
  const move = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d) return;
    e.stopPropagation();
    onDrag(d.mode, ((e.clientX - d.x0) / d.lanePx) * laneMs);
  };
  const end = (e: ReactPointerEvent<HTMLElement>) => {
    if (!drag.current) return;
    drag.current = null;
    e.stopPropagation();
    e.currentTarget.releasePointerCapture?.(e.pointerId);
    onDragEnd?.();
  };
  const handlers = (mode: BlockDrag) => ({ onPointerDown: begin(mode), onPointerMove: move, onPointerUp: end, onPointerCancel: end });

  const span = { startMs: Math.round(Math.max(0, left) * laneMs), endMs: Math.round(Math.max(0, left + width) * laneMs) };
  const onKey = (mode: BlockDrag) => (e: ReactKeyboardEvent<HTMLElement>) => {
    const k = handleKeyOf(e);
    if (!k || drag.current) return;
    e.preventDefault();
    e.stopPropagation();
    if (k.kind === 'delete') return onDelete?.();
    onPress?.();
    if (k.kind === 'open') return;
    onDrag(mode, laneTravel(k.deltaMs, mode, span, laneMs));
    onDragEnd?.();
  };
  const slider = (mode: BlockDrag, label: string | undefined, valueMs: number, valueText: string) => ({
    role: 'slider',
    tabIndex: 0,
    'aria-label': label,
    'aria-valuemin': 0,
    'aria-valuemax': Math.round(laneMs),
    'aria-valuenow': valueMs,
    'aria-valuetext': valueText,
    'aria-describedby': hintId,
    'data-handle': mode,
    onKeyDown: onKey(mode),
    ...handlers(mode),
  });
  // The block clips its contents, so the handles' focus rings are drawn inside them, in white: the
  // usual ring colour is too close to the blocks' own.
  const edge = 'absolute inset-y-0 z-10 w-1.5 cursor-ew-resize bg-white/30 focus-visible:outline-offset-[-2px] focus-visible:outline-white';

  return (
    <div
      ref={ref}
      data-testid={testId}
      title={title}
      className={cn('absolute inset-y-0.5 flex touch-none select-none items-center overflow-hidden rounded', className, live && liveClassName)}
      style={{ left: `${Math.max(0, left) * 100}%`, width: `${Math.max(0, width) * 100}%`, minWidth: minWidthPx, ...style }}
      onContextMenu={(e) => {
        if (!onContextMenu) return;
        e.preventDefault();
        e.stopPropagation();
        onContextMenu(e);
      }}
      onMouseDown={(e) => e.stopPropagation()}
    >
      {handles.includes('start') && (
        <span className={cn(edge, 'left-0')} data-edge="start" {...slider('start', labels.start, span.startMs, formatEditorTime(span.startMs))} />
      )}
      <div
        className="flex h-full min-w-0 flex-1 cursor-grab items-center rounded px-1.5 focus-visible:outline-offset-[-4px] focus-visible:outline-white active:cursor-grabbing"
        {...slider('move', labels.move, span.startMs, `${formatEditorTime(span.startMs)} – ${formatEditorTime(span.endMs)}`)}
      >
        {children}
      </div>
      {handles.includes('end') && (
        <span className={cn(edge, 'right-0')} data-edge="end" {...slider('end', labels.end, span.endMs, formatEditorTime(span.endMs))} />
      )}
    </div>
  );
}
