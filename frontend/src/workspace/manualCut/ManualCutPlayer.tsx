import { useEffect, useRef } from 'react';
import { Pause, Play, Repeat } from 'lucide-react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Tooltip } from '@/components/ui/tooltip';
import { formatMinSec, formatShortDuration } from '@/lib/format';
import { isValidManualRow, type ManualRow } from '@/lib/workspace/manualCut';
import type { EditorClock } from '@/player/clock';
import { useSeekBar } from '@/player/useSeekBar';
import { useT } from '@/stores/LocaleProvider';
import type { useSourcePlayer } from '../useSourcePlayer';

/** The position as "m:ss", written as the clock moves. */
function ClockText({ clock }: { clock: EditorClock }) {
  const text = useRef<HTMLSpanElement>(null);
  useEffect(() => {
    const show = (ms: number) => {
      if (text.current) text.current.textContent = formatMinSec(ms);
    };
    show(clock.getPositionMs());
    return clock.subscribe(show);
  }, [clock]);
  return <span ref={text} />;
}

function SeekBar({ clock, durationMs, range, onSeek }: { clock: EditorClock; durationMs: number; range: ManualRow | null; onSeek: (ms: number) => void }) {
  const t = useT();
  const played = useRef<HTMLSpanElement>(null);
  const head = useRef<HTMLSpanElement>(null);
  const bar = useSeekBar({
    durMs: durationMs,
    clock,
    onSeek,
    // Up and Down move through the cut list, from anywhere in the dialog.
    verticalKeys: false,
    paint(_pos, f) {
      if (played.current) played.current.style.width = `${f * 100}%`;
      if (head.current) head.current.style.left = `${f * 100}%`;
    },
  });
  const pct = (ms: number) => (durationMs > 0 ? `${Math.min(100, Math.max(0, (ms / durationMs) * 100))}%` : '0%');
  const shaded = range && range.startMs !== null && range.endMs !== null && range.endMs > range.startMs;
  return (
    <div {...bar} aria-label={t('manualCut.player.seek')} className="relative h-3 cursor-pointer touch-none rounded-full bg-muted">
      {shaded && (
        <span className="absolute inset-y-0 rounded-full bg-primary/35" style={{ left: pct(range.startMs ?? 0), width: `calc(${pct(range.endMs ?? 0)} - ${pct(range.startMs ?? 0)})` }} />
      )}
      <span ref={played} className="absolute inset-y-0 left-0 rounded-full bg-primary/70" />
      <span ref={head} className="absolute top-1/2 h-4 w-1 -translate-x-1/2 -translate-y-1/2 rounded bg-foreground" />
    </div>
  );
}

interface Props {
  src: string;
  player: ReturnType<typeof useSourcePlayer>;
  selected: ManualRow | null;
  selectedIndex: number;
  onMarkIn: () => void;
  onMarkOut: () => void;
}

/** The source video with its seek bar, play and mark buttons, and the selected cut's bounds. */
export function ManualCutPlayer({ src, player, selected, selectedIndex, onMarkIn, onMarkOut }: Props) {
  const t = useT();
  const validSelected = !!selected && isValidManualRow(selected);
  return (
    <div className="flex min-h-0 flex-col gap-2">
      <div className="relative flex min-h-0 flex-1 items-center justify-center overflow-hidden rounded-lg bg-black">
        {src ? (
          <video ref={player.videoRef} src={src} preload="auto" playsInline data-testid="manual-cut-video" className="h-full w-full object-contain" {...player.handlers} />
        ) : (
          <p className="text-sm text-white/70">{t('manualCut.player.noSource')}</p>
        )}
        {selected && selectedIndex >= 0 && <Badge className="absolute left-2 top-2 bg-black/70 text-white">{t('manualCut.player.selectedCut', { index: selectedIndex + 1 })}</Badge>}
        {!selected && src && <p className="absolute inset-x-0 bottom-3 text-center text-sm text-white/80">{t('manualCut.player.noSelection')}</p>}
      </div>
      <SeekBar clock={player.clock} durationMs={player.durationMs} range={selected} onSeek={player.seek} />
      <div className="flex flex-wrap items-center gap-2">
        <Button size="sm" variant="outline" onClick={player.toggle} disabled={!src} aria-label={player.playing ? t('manualCut.player.pause') : t('manualCut.player.play')}>
          {player.playing ? <Pause /> : <Play />}
        </Button>
        <Tooltip content={t('manualCut.tooltip.markIn')}>
          <Button size="sm" variant="outline" onClick={onMarkIn} disabled={!selected}>
            {t('manualCut.player.markIn')}
          </Button>
        </Tooltip>
        <Tooltip content={t('manualCut.tooltip.markOut')}>
          <Button size="sm" variant="outline" onClick={onMarkOut} disabled={!selected}>
            {t('manualCut.player.markOut')}
          </Button>
        </Tooltip>
        <Tooltip content={t('manualCut.tooltip.playRange')}>
          <Button size="sm" variant="outline" onClick={player.playLoop} disabled={!validSelected}>
            <Repeat />
            {t('manualCut.player.playRange')}
          </Button>
        </Tooltip>
        <span className="ml-auto font-mono text-xs text-muted-foreground" data-testid="manual-cut-clock">
          <ClockText clock={player.clock} /> / {formatMinSec(player.durationMs)}
        </span>
      </div>
      {selected && (
        <p className="font-mono text-xs text-muted-foreground">
          {t('manualCut.player.in')} {selected.startMs === null ? '—:—' : formatMinSec(selected.startMs)} · {t('manualCut.player.out')}{' '}
          {selected.endMs === null ? '—:—' : formatMinSec(selected.endMs)}
          {validSelected && ` · ${formatShortDuration((selected.endMs ?? 0) - (selected.startMs ?? 0))}`}
        </p>
      )}
    </div>
  );
}
