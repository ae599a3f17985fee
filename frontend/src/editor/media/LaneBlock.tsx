// One draggable block on a timeline lane: the middle moves it, the edge handles resize it.
// Presses are kept from the track area underneath, where they would start a removal selection.
import { useRef, type CSSProperties, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { cn } from '@/lib/utils';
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
  children?: ReactNode;
}

export function LaneBlock({ left, width, minWidthPx, laneMs, handles, onDrag, onPress, onDragEnd, onContextMenu, className, isLive, liveClassName, style, title, testId, children }: Props) {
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
      <div className="flex h-full min-w-0 flex-1 cursor-grab items-center px-1.5 active:cursor-grabbing" {...handlers('move')}>
        {children}
      </div>
      {handles.includes('start') && <span className="absolute inset-y-0 left-0 w-1.5 cursor-ew-resize bg-white/30" data-edge="start" {...handlers('start')} />}
      {handles.includes('end') && <span className="absolute inset-y-0 right-0 w-1.5 cursor-ew-resize bg-white/30" data-edge="end" {...handlers('end')} />}
    </div>
  );
}
