import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { Pause, Play, Plus, Repeat } from 'lucide-react';
import { ClosePreviewSession, GetSettings, GetTranscriptionHistory, OpenPreviewSession, SnapCutBounds } from '@/bridge';
import type { CutDraftPayload } from '@/bridge/types';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Tooltip } from '@/components/ui/tooltip';
import { formatMinSec, formatShortDuration } from '@/lib/format';
import { effectOrNone } from '@/lib/workspace/draft';
import {
  captionStyleFromSettings, duplicateManualRow, emptyManualRow, isValidManualRow, manualSnapshot, mergeManualRows, withSnappedBounds, withTrailingRow, type ManualRow,
} from '@/lib/workspace/manualCut';
import { useT } from '@/stores/LocaleProvider';
import { ManualRowItem } from './ManualCutRow';
import { useSourcePlayer } from './useSourcePlayer';
import type { EditorClock } from '@/player/clock';
import { useSeekBar } from '@/player/useSeekBar';
import { useShortcutKeys } from '@/player/useShortcutKeys';
import { previewUrl } from './media';
import { logFailure } from '@/lib/failures';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  historyId: string;
  sourcePath: string;
  previewBase: string;
  onSubmit: (snapshot: CutDraftPayload) => void;
}

export function ManualCutDialog(props: Props) {
  const t = useT();
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent
        className="flex h-[88vh] w-[96vw] max-w-[1152px] flex-col gap-3 overflow-hidden p-5"
        aria-describedby="manual-cut-help"
        data-testid="manual-cut-dialog"
      >
        <div className="space-y-1 pr-8">
          <DialogTitle>{t('cut.modal.title')}</DialogTitle>
          <DialogDescription id="manual-cut-help">{t('cut.modal.help')}</DialogDescription>
        </div>
        {props.open && <ManualCutBody {...props} />}
      </DialogContent>
    </Dialog>
  );
}

function ManualCutBody({ onOpenChange, historyId, sourcePath, previewBase, onSubmit }: Props) {
  const t = useT();
  const [effects, setEffects] = useState({ cutEffectStart: 'none', cutEffectEnd: 'none' });
  const [captionStyle, setCaptionStyle] = useState<Record<string, unknown> | undefined>(undefined);
  const [rows, setRows] = useState<ManualRow[]>(() => [emptyManualRow({ cutEffectStart: 'none', cutEffectEnd: 'none' })]);
  const [selectedId, setSelectedId] = useState<number | null>(() => null);
  const [checked, setChecked] = useState<Set<number>>(new Set());
  const [snap, setSnap] = useState(true);
  const selected = rows.find((r) => r.id === selectedId) ?? null;
  const selectedIndex = selected ? rows.indexOf(selected) : -1;
  const validSelected = !!selected && isValidManualRow(selected);
  const player = useSourcePlayer(validSelected ? { startMs: selected.startMs ?? 0, endMs: selected.endMs ?? 0 } : null);
  const { seek } = player;

  // The transcription's effects seed the rows; a preview session is open while the player shows.
  useEffect(() => {
    let alive = true;
    GetTranscriptionHistory(historyId).then(
      (d) => {
        if (!alive) return;
        const e = { cutEffectStart: effectOrNone(d?.cutOptions?.cutEffectStart), cutEffectEnd: effectOrNone(d?.cutOptions?.cutEffectEnd) };
        setEffects(e);
        setRows((rs) => rs.map((r) => (r.startMs === null && r.endMs === null ? { ...r, ...e } : r)));
      },
      () => {},
    );
    GetSettings().then((s) => alive && setCaptionStyle(captionStyleFromSettings(s)), () => {});
    let session = '';
    if (sourcePath) {
      OpenPreviewSession(sourcePath).then(
        (id) => {
          if (alive) session = id;
          // An unclosed session only holds a cached frame until the server ends it with the app.
          else ClosePreviewSession(id).catch((err: unknown) => logFailure('close preview session', err));
        },
        () => {},
      );
    }
    return () => {
      alive = false;
      if (session) ClosePreviewSession(session).catch((err: unknown) => logFailure('close preview session', err));
    };
  }, [historyId, sourcePath]);

  useEffect(() => {
    if (selectedId === null && rows.length > 0) setSelectedId(rows[0].id);
  }, [rows, selectedId]);

  /** Applies a change to the rows, adding a trailing empty row once the last becomes valid. */
  const changeRows = useCallback((f: (rs: ManualRow[]) => ManualRow[]) => {
    setRows((rs) => {
      const last = rs[rs.length - 1];
      const wasValid = last ? isValidManualRow(last) : false;
      const next = f(rs);
      const lastNext = next[next.length - 1];
      return withTrailingRow(next, wasValid && lastNext?.id === last?.id);
    });
  }, []);

  const updateRow = (id: number, change: Partial<ManualRow>) => changeRows((rs) => rs.map((r) => (r.id === id ? { ...r, ...change } : r)));

  const selectRow = (id: number) => {
    setSelectedId(id);
    const r = rows.find((x) => x.id === id);
    if (r?.startMs !== null && r?.startMs !== undefined) seek(r.startMs);
  };

  const markIn = () => selected && updateRow(selected.id, { startMs: player.positionMs() });
  const markOut = () => selected && updateRow(selected.id, { endMs: player.positionMs() });

  const addRow = () => {
    const fresh = emptyManualRow(rows[rows.length - 1] ?? effects);
    setRows((rs) => [...rs, fresh]);
    setSelectedId(fresh.id);
  };

  const removeRow = (id: number) => {
    if (rows.length <= 1) return;
    const index = rows.findIndex((r) => r.id === id);
    const next = rows.filter((r) => r.id !== id);
    setRows(next);
    setChecked((c) => {
      const n = new Set(c);
      n.delete(id);
      return n;
    });
    if (selectedId === id) setSelectedId(next[Math.min(index, next.length - 1)]?.id ?? null);
  };

  // Space and Enter on a focused control press it rather than play or add.
  useShortcutKeys((e) => {
    const onControl = e.target instanceof HTMLElement && !!e.target.closest('button,[role="checkbox"],[role="slider"]');
    switch (e.key) {
      case 'i':
      case 'I':
        markIn();
        return true;
      case 'o':
      case 'O':
        markOut();
        return true;
      case ' ':
        if (onControl) return false;
        player.toggle();
        return true;
      case 'Enter':
        if (onControl) return false;
        addRow();
        return true;
      case 'Delete':
      case 'Backspace':
        if (selected) removeRow(selected.id);
        return true;
      case 'ArrowDown':
        if (selectedIndex >= 0 && selectedIndex < rows.length - 1) selectRow(rows[selectedIndex + 1].id);
        return true;
      case 'ArrowUp':
        if (selectedIndex > 0) selectRow(rows[selectedIndex - 1].id);
        return true;
      default:
        return false;
    }
  });

  const submit = async () => {
    let final = rows;
    if (snap) {
      try {
        const valid = rows.filter(isValidManualRow).map((r) => ({ startMs: r.startMs ?? 0, endMs: r.endMs ?? 0 }));
        final = withSnappedBounds(rows, await SnapCutBounds(historyId, valid));
      } catch {
        // Snapping only refines the bounds: without it the cuts are created as marked.
      }
    }
    onSubmit(manualSnapshot(final, historyId, ['instagram'], captionStyle));
    onOpenChange(false);
  };

  const src = useMemo(() => (sourcePath ? previewUrl(previewBase, sourcePath) : ''), [previewBase, sourcePath]);

  return (
    <>
      <div className="grid min-h-0 flex-1 gap-4 md:grid-cols-[minmax(0,1.35fr)_minmax(300px,1fr)]">
        {/* Player */}
        <div className="flex min-h-0 flex-col gap-2">
          <div className="relative flex min-h-0 flex-1 items-center justify-center overflow-hidden rounded-lg bg-black">
            {src ? (
              <video
                ref={player.videoRef}
                src={src}
                preload="auto"
                playsInline
                data-testid="manual-cut-video"
                className="h-full w-full object-contain"
                {...player.handlers}
              />
            ) : (
              <p className="text-sm text-white/70">{t('manualCut.player.noSource')}</p>
            )}
            {selected && selectedIndex >= 0 && (
              <Badge className="absolute left-2 top-2 bg-black/70 text-white">{t('manualCut.player.selectedCut', { index: selectedIndex + 1 })}</Badge>
            )}
            {!selected && src && (
              <p className="absolute inset-x-0 bottom-3 text-center text-sm text-white/80">{t('manualCut.player.noSelection')}</p>
            )}
          </div>
          <SeekBar clock={player.clock} durationMs={player.durationMs} range={selected} onSeek={seek} />
          <div className="flex flex-wrap items-center gap-2">
            <Button size="sm" variant="outline" onClick={player.toggle} disabled={!src} aria-label={player.playing ? t('manualCut.player.pause') : t('manualCut.player.play')}>
              {player.playing ? <Pause /> : <Play />}
            </Button>
            <Tooltip content={t('manualCut.tooltip.markIn')}>
              <Button size="sm" variant="outline" onClick={markIn} disabled={!selected}>
                {t('manualCut.player.markIn')}
              </Button>
            </Tooltip>
            <Tooltip content={t('manualCut.tooltip.markOut')}>
              <Button size="sm" variant="outline" onClick={markOut} disabled={!selected}>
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

        {/* Rows */}
        <div className="flex min-h-0 flex-col gap-2">
          <div className="flex items-center gap-2">
            <h3 className="mr-auto text-sm font-semibold">{t('manualCut.cutsCount', { count: rows.length })}</h3>
            {checked.size >= 2 && (
              <Button
                size="sm"
                variant="outline"
                onClick={() => {
                  changeRows((rs) => mergeManualRows(rs, checked));
                  setChecked(new Set());
                  setSelectedId(null);
                }}
              >
                {t('cut.modal.mergeSelected', { count: checked.size })}
              </Button>
            )}
            <Button size="sm" variant="outline" onClick={addRow}>
              <Plus />
              {t('manualCut.newCut')}
            </Button>
          </div>
          <p className="text-[11px] text-muted-foreground">{t('manualCut.shortcuts.legend')}</p>
          <ol className="scrollbar-thin min-h-0 flex-1 space-y-2 overflow-y-auto pr-1" data-testid="manual-cut-rows">
            {rows.map((r, i) => (
              <ManualRowItem
                key={r.id}
                row={r}
                index={i}
                selected={r.id === selectedId}
                checked={checked.has(r.id)}
                canRemove={rows.length > 1}
                sourcePath={sourcePath}
                previewBase={previewBase}
                onSelect={() => selectRow(r.id)}
                onCheck={(on) =>
                  setChecked((c) => {
                    const n = new Set(c);
                    if (on) n.add(r.id);
                    else n.delete(r.id);
                    return n;
                  })
                }
                onChange={(change) => updateRow(r.id, change)}
                onDuplicate={() => {
                  const copy = duplicateManualRow(r);
                  setRows((rs) => [...rs.slice(0, i + 1), copy, ...rs.slice(i + 1)]);
                  setSelectedId(copy.id);
                }}
                onRemove={() => removeRow(r.id)}
              />
            ))}
          </ol>
        </div>
      </div>
      <div className="flex flex-wrap items-center justify-end gap-2 border-t pt-3">
        <Button variant="ghost" className="mr-auto" onClick={addRow}>
          <Plus />
          {t('cut.modal.addRange')}
        </Button>
        <Tooltip content={t('manualCut.tooltip.snapToWords')}>
          <label className="flex items-center gap-2 text-sm">
            <Checkbox checked={snap} onCheckedChange={(v) => setSnap(v === true)} data-testid="manual-cut-snap" />
            {t('manualCut.snapToWords')}
          </label>
        </Tooltip>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          {t('common.cancel')}
        </Button>
        <Button onClick={() => void submit()} disabled={!rows.some(isValidManualRow)}>
          {t('manualCut.createDrafts')}
        </Button>
      </div>
    </>
  );
}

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
