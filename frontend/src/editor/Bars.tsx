// Control bar, range bar and seek bar under the video.
import { useEffect, useRef, useState } from 'react';
import { Crosshair, FlipHorizontal2, Move, Pause, Play, Scissors } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { Tooltip } from '@/components/ui/tooltip';
import { formatMinSec } from '@/lib/format';
import { cn } from '@/lib/utils';
import { ticksFor } from './lib/ticks';
import type { EditorClock } from '@/player/clock';
import { countRender } from './renderCount';
import { EDITOR_SEEK_STEPS, useSeekBar } from '@/player/useSeekBar';

export function ControlBar(props: {
  playing: boolean;
  canPlay: boolean;
  onToggle(): void;
  showMove: boolean;
  moveMode: boolean;
  onToggleMove(): void;
  mirrored: boolean;
  onToggleMirror(): void;
  /** Where a removal started at the playhead waits for its end, or null. */
  removalMarkMs: number | null;
  onRemovalMark(): void;
  onKeyframeHere(): void;
}) {
  const t = useT();
  const marking = props.removalMarkMs !== null;
  return (
    <div className="flex flex-wrap items-center gap-2">
      <Button size="sm" onClick={props.onToggle} disabled={!props.canPlay} aria-label={props.playing ? t('cut.preview.pause') : t('cut.preview.play')}>
        {props.playing ? <Pause /> : <Play />}
        {props.playing ? t('cut.preview.pause') : t('cut.preview.play')}
      </Button>
      {props.showMove && (
        <Tooltip content={t('subtitle.dragHint')}>
          <Button size="sm" variant={props.moveMode ? 'default' : 'outline'} onClick={props.onToggleMove}>
            <Move />
            {props.moveMode ? t('subtitle.dragModeActive') : t('subtitle.dragModeLabel')}
          </Button>
        </Tooltip>
      )}
      <Tooltip content={t('cut.preview.mirrorHint')}>
        <Button size="sm" variant={props.mirrored ? 'default' : 'outline'} onClick={props.onToggleMirror} aria-pressed={props.mirrored}>
          <FlipHorizontal2 />
          {t('cut.preview.mirror')}
        </Button>
      </Tooltip>
      <Tooltip content={t('cut.preview.removalMarkHint')}>
        <Button size="sm" variant={marking ? 'default' : 'outline'} onClick={props.onRemovalMark} data-testid="removal-mark">
          <Scissors />
          {marking ? t('cut.preview.removalEnd') : t('cut.preview.removalStart')}
        </Button>
      </Tooltip>
      <Tooltip content={t('cut.preview.keyframeHereHint')}>
        <Button size="sm" variant="outline" onClick={props.onKeyframeHere}>
          <Crosshair />
          {t('cut.preview.keyframeHere')}
        </Button>
      </Tooltip>
    </div>
  );
}

/** The range fields read and write the same "mm:ss" the cards show; parses "m:ss" (seconds below 60) back, else null. */
export function parseRangeTime(text: string): number | null {
  const m = /^\s*(\d+):(\d{1,2})\s*$/.exec(text);
  if (!m) return null;
  const sec = Number(m[2]);
  if (sec >= 60) return null;
  return (Number(m[1]) * 60 + sec) * 1000;
}

function TimeField({ valueMs, onCommit, label }: { valueMs: number; onCommit(ms: number): void; label: string }) {
  const shown = formatMinSec(valueMs);
  const [text, setText] = useState(shown);
  useEffect(() => setText(shown), [shown]);
  // Leaving the field unchanged keeps the bound's milliseconds: only a typed time moves it.
  const commit = () => {
    const ms = parseRangeTime(text);
    if (ms === null) setText(shown);
    else if (text.trim() !== shown && ms !== valueMs) onCommit(ms);
  };
  return (
    <input
      aria-label={label}
      className="h-8 w-16 rounded-md border bg-background px-2 text-center font-mono text-xs"
      value={text}
      onChange={(e) => setText(e.target.value)}
      onBlur={commit}
      onKeyDown={(e) => {
        if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
        if (e.key === 'Escape') {
          setText(shown);
          e.stopPropagation();
        }
      }}
    />
  );
}

export function RangeBar(props: { startMs: number; endMs: number; onAdjust(startMs: number, endMs: number): void }) {
  const t = useT();
  const { startMs, endMs, onAdjust } = props;
  const startLabel = t('cut.preview.rangeAdjust.start');
  const endLabel = t('cut.preview.rangeAdjust.end');
  // The start's and the end's buttons read alike: their names say which bound they move.
  const step = (label: string, run: () => void, bound: string) => (
    <Button size="sm" variant="outline" className="h-8 px-2 font-mono text-xs" onClick={run} aria-label={`${bound} ${label}`}>
      {label}
    </Button>
  );
  return (
    <div className="flex flex-wrap items-center gap-x-4 gap-y-2 text-xs">
      <div className="flex items-center gap-1">
        <span className="mr-1 font-medium text-muted-foreground">{startLabel}</span>
        {step('-5s', () => onAdjust(startMs - 5000, endMs), startLabel)}
        {step('-1s', () => onAdjust(startMs - 1000, endMs), startLabel)}
        <TimeField label={startLabel} valueMs={startMs} onCommit={(ms) => onAdjust(ms, endMs)} />
        {step('+1s', () => onAdjust(startMs + 1000, endMs), startLabel)}
        {step('+5s', () => onAdjust(startMs + 5000, endMs), startLabel)}
      </div>
      <div className="flex items-center gap-1">
        {step('-5s', () => onAdjust(startMs, endMs - 5000), endLabel)}
        {step('-1s', () => onAdjust(startMs, endMs - 1000), endLabel)}
        <TimeField label={endLabel} valueMs={endMs} onCommit={(ms) => onAdjust(startMs, ms)} />
        {step('+1s', () => onAdjust(startMs, endMs + 1000), endLabel)}
        {step('+5s', () => onAdjust(startMs, endMs + 5000), endLabel)}
        <span className="ml-1 font-medium text-muted-foreground">{endLabel}</span>
      </div>
    </div>
  );
}

export function SeekBar(props: { durMs: number; clock: EditorClock; onSeek(positionMs: number): void }) {
  countRender('SeekBar');
  const t = useT();
  const { durMs } = props;
  const playedRef = useRef<HTMLDivElement | null>(null);
  const headRef = useRef<HTMLDivElement | null>(null);
  const timeRef = useRef<HTMLSpanElement | null>(null);
  const bar = useSeekBar({
    ...props,
    steps: EDITOR_SEEK_STEPS,
    paint(pos, f) {
      if (playedRef.current) playedRef.current.style.width = `${f * 100}%`;
      if (headRef.current) headRef.current.style.left = `${f * 100}%`;
      if (timeRef.current) timeRef.current.textContent = formatMinSec(pos);
    },
  });

  // The bar spans the whole width, like the track area under it, so both share one time scale.
  return (
    <div className="space-y-0.5 font-mono text-[11px] text-muted-foreground">
      <div {...bar} className="relative h-7 flex-1 cursor-pointer touch-none select-none rounded bg-muted" aria-label={t('cut.preview.playhead')} title={t('cut.preview.playheadHint')} data-testid="seek-bar">
        <div ref={playedRef} className="absolute inset-y-0 left-0 rounded-l bg-primary/25" />
        {ticksFor(durMs).map((tick) => (
          <div key={tick.atMs} className="pointer-events-none absolute bottom-0" style={{ left: `${(tick.atMs / durMs) * 100}%` }}>
            <div className={cn('w-px bg-muted-foreground/60', tick.major ? 'h-3' : 'h-1.5')} />
            {tick.major && tick.atMs > 0 && (
              <span className="absolute -top-3.5 -translate-x-1/2 text-[9px] leading-none text-foreground">{formatMinSec(tick.atMs)}</span>
            )}
          </div>
        ))}
        <div ref={headRef} className="pointer-events-none absolute inset-y-0 w-0.5 -translate-x-1/2 bg-primary" data-testid="seek-playhead" />
      </div>
      <div className="flex justify-between">
        <span ref={timeRef} data-testid="seek-time">00:00</span>
        <span>{formatMinSec(durMs)}</span>
      </div>
    </div>
  );
}
