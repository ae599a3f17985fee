// One cut of the manual-cut dialog's list: its bounds and length, and when selected its frame,
// title, time fields with nudges, removed segments, and duplicate and remove buttons.
import { useState } from 'react';
import { ArrowRight, Copy, Minus, Plus, Trash2, X } from 'lucide-react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Input } from '@/components/ui/input';
import { Tooltip } from '@/components/ui/tooltip';
import { formatMinSec, formatShortDuration } from '@/lib/format';
import { cn } from '@/lib/utils';
import { isValidManualRow, type ManualRow } from '@/lib/workspace/manualCut';
import { parseTimeText, timeFieldText, typedTimeText } from '@/lib/workspace/timeField';
import { useT } from '@/stores/LocaleProvider';
import { FrameThumbnail } from './FrameThumbnail';

interface RowProps {
  row: ManualRow;
  index: number;
  selected: boolean;
  checked: boolean;
  canRemove: boolean;
  sourcePath: string;
  previewBase: string;
  onSelect: () => void;
  onCheck: (on: boolean) => void;
  onChange: (change: Partial<ManualRow>) => void;
  onDuplicate: () => void;
  onRemove: () => void;
}

export function ManualRowItem({ row, index, selected, checked, canRemove, sourcePath, previewBase, onSelect, onCheck, onChange, onDuplicate, onRemove }: RowProps) {
  const t = useT();
  const valid = isValidManualRow(row);
  return (
    <li
      data-testid="manual-cut-row"
      onClick={onSelect}
      className={cn('cursor-pointer rounded-lg border p-2.5 text-sm transition-colors', selected ? 'border-primary bg-primary/5' : 'hover:bg-accent/50')}
    >
      <div className="flex items-center gap-2">
        <span className="font-mono text-xs text-muted-foreground">#{index + 1}</span>
        <span className="font-mono text-xs">
          {row.startMs === null ? '—:—' : formatMinSec(row.startMs)} <ArrowRight className="inline h-3 w-3" /> {row.endMs === null ? '—:—' : formatMinSec(row.endMs)}
        </span>
        <span className={cn('min-w-0 flex-1 truncate text-xs', valid ? 'text-muted-foreground' : 'text-warning')}>
          {valid ? formatShortDuration((row.endMs ?? 0) - (row.startMs ?? 0)) : t('manualCut.invalidRange')}
        </span>
        {row.mergedLabel && <Badge variant="secondary">{t('cut.modal.mergedBadge')}</Badge>}
        <label className="flex items-center gap-1 text-xs" onClick={(e) => e.stopPropagation()}>
          <Checkbox checked={checked} onCheckedChange={(v) => onCheck(v === true)} />
          {t('cut.modal.mergeSelect')}
        </label>
      </div>
      {selected && (
        <div className="mt-2.5 flex gap-3" onClick={(e) => e.stopPropagation()}>
          <div className="w-16 shrink-0">
            {valid && sourcePath ? (
              <FrameThumbnail base={previewBase} path={sourcePath} ms={row.startMs ?? 0} effectStart={row.cutEffectStart} effectEnd={row.cutEffectEnd} />
            ) : (
              <div className="flex aspect-[9/16] items-center justify-center rounded-md bg-muted p-1 text-center text-[9px] text-muted-foreground">
                {t('cut.modal.rangePreviewPlaceholder')}
              </div>
            )}
          </div>
          <div className="min-w-0 flex-1 space-y-2">
            <Input value={row.contextTitle} onChange={(e) => onChange({ contextTitle: e.target.value })} placeholder={t('manualCut.field.title')} aria-label={t('manualCut.field.title')} className="h-8" />
            <div className="grid grid-cols-2 gap-2">
              <TimeField label={t('cut.modal.startMs')} value={row.startMs} onCommit={(v) => onChange({ startMs: v })} />
              <TimeField label={t('cut.modal.endMs')} value={row.endMs} onCommit={(v) => onChange({ endMs: v })} />
            </div>
            {row.removals.length > 0 && (
              <div className="space-y-1">
                <p className="text-[11px] text-muted-foreground">{t('cut.modal.removedSegments')}</p>
                <div className="flex flex-wrap gap-1">
                  {row.removals.map((rm, i) => (
                    <span key={i} className="inline-flex items-center gap-1 rounded bg-muted px-1.5 py-0.5 font-mono text-[10px]">
                      {formatMinSec(rm.startMs)}–{formatMinSec(rm.endMs)}
                      <button type="button" aria-label={t('manualCut.remove')} onClick={() => onChange({ removals: row.removals.filter((_, j) => j !== i) })}>
                        <X className="h-3 w-3" />
                      </button>
                    </span>
                  ))}
                </div>
              </div>
            )}
            <div className="flex gap-2">
              <Tooltip content={t('manualCut.tooltip.duplicate')}>
                <Button size="sm" variant="outline" onClick={onDuplicate}>
                  <Copy />
                  {t('manualCut.duplicate')}
                </Button>
              </Tooltip>
              <Button size="sm" variant="outline" onClick={onRemove} disabled={!canRemove}>
                <Trash2 />
                {t('manualCut.remove')}
              </Button>
            </div>
          </div>
        </div>
      )}
    </li>
  );
}

function TimeField({ label, value, onCommit }: { label: string; value: number | null; onCommit: (v: number | null) => void }) {
  const t = useT();
  const [text, setText] = useState<string | null>(null);
  const shown = text ?? timeFieldText(value);
  const commit = () => {
    if (text === null) return;
    const parsed = parseTimeText(text);
    setText(null);
    if (parsed !== undefined) onCommit(parsed);
  };
  const nudge = (delta: number) => onCommit(Math.max(0, (value ?? 0) + delta));
  return (
    <div className="space-y-1">
      <span className="block text-[11px] text-muted-foreground">{label}</span>
      <div className="flex items-center gap-1">
        <Tooltip content={t('manualCut.tooltip.nudgeDown')}>
          <Button type="button" size="icon" variant="outline" className="h-8 w-7 shrink-0" onClick={() => nudge(-1000)} aria-label={t('manualCut.tooltip.nudgeDown')}>
            <Minus />
          </Button>
        </Tooltip>
        <Input
          value={shown}
          inputMode="numeric"
          placeholder="00:00"
          title={t('manualCut.tooltip.timeFormat')}
          aria-label={label}
          className="h-8 min-w-0 px-2 text-center font-mono"
          onFocus={(e) => e.currentTarget.select()}
          onChange={(e) => setText(typedTimeText(e.target.value))}
          onBlur={commit}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              (e.target as HTMLInputElement).blur();
            }
          }}
        />
        <Tooltip content={t('manualCut.tooltip.nudgeUp')}>
          <Button type="button" size="icon" variant="outline" className="h-8 w-7 shrink-0" onClick={() => nudge(1000)} aria-label={t('manualCut.tooltip.nudgeUp')}>
            <Plus />
          </Button>
        </Tooltip>
      </div>
    </div>
  );
}
