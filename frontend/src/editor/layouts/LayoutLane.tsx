// The Layout lane of the timeline: the cut's layout segments; a click on one offers Follow,
// Split and Fit for it, and "L" (or the lane's + button) adds a change at the playhead. Every
// change is one undo step.
import { useState } from 'react';
import { Plus } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { useShortcutKeys } from '@/player/useShortcutKeys';
import { cn } from '@/lib/utils';
import { addLayoutChange, LAYOUT_NAMES, layoutSegments, setSegmentLayout, type LayoutEntry, type LayoutName } from '@/lib/layouts';
import type { StepKind } from '@/lib/editorDocument';

export interface LayoutLaneProps {
  durMs: number;
  layouts: LayoutEntry[];
  onChange(next: LayoutEntry[], step: StepKind): void;
  /** The playhead's position, read when a change is added. */
  positionMs(): number;
}

const TONE: Record<LayoutName, string> = {
  follow: 'bg-muted',
  split: 'bg-sky-500/30',
  fit: 'bg-amber-500/30',
};

export function LayoutLane({ durMs, layouts, onChange, positionMs }: LayoutLaneProps) {
  const t = useT();
  const [open, setOpen] = useState<number | null>(null);
  const segments = layoutSegments(layouts, durMs);
  const addHere = () => {
    const next = addLayoutChange(layouts, positionMs(), durMs);
    // Nothing new at the start, the end, or where a change already is.
    if (layoutSegments(next, durMs).length > segments.length) onChange(next, 'addLayoutChange');
  };
  useShortcutKeys((e) => {
    if (e.shiftKey || e.key.toLowerCase() !== 'l') return false;
    addHere();
    return true;
  });
  const choose = (startMs: number, layout: LayoutName) => {
    setOpen(null);
    const next = setSegmentLayout(layouts, startMs, layout, durMs);
    if (JSON.stringify(layoutSegments(next, durMs)) !== JSON.stringify(segments)) onChange(next, 'changeLayout');
  };
  const pct = (ms: number) => `${(durMs > 0 ? Math.min(1, Math.max(0, ms / durMs)) : 0) * 100}%`;
  return (
    // The track area under it starts a removal drag on a press: the lane's presses are its own.
    <div className="flex items-center gap-1" data-testid="layout-lane" onPointerDown={(e) => e.stopPropagation()}>
      <span className="w-14 shrink-0 text-[11px] text-muted-foreground">{t('cut.layouts.lane')}</span>
      <div className="relative h-7 flex-1 rounded border">
        {segments.map((s, i) => (
          <div key={s.startMs} className="absolute inset-y-0" style={{ left: pct(s.startMs), width: `calc(${pct(s.endMs - s.startMs)})` }}>
            <button
              type="button"
              data-testid="layout-segment"
              data-layout={s.layout}
              aria-haspopup="menu"
              aria-expanded={open === i}
              className={cn('h-full w-full truncate border-r px-1 text-left text-[11px]', TONE[s.layout])}
              onClick={() => setOpen(open === i ? null : i)}
            >
              {t(`cut.layouts.${s.layout}`)}
            </button>
            {open === i && (
              <div role="menu" className="absolute bottom-full left-0 z-20 mb-1 flex gap-1 rounded border bg-popover p-1 shadow">
                {LAYOUT_NAMES.map((name) => (
                  <button
                    key={name}
                    type="button"
                    role="menuitemradio"
                    aria-checked={s.layout === name}
                    data-testid={`layout-choice-${name}`}
                    className={cn('rounded px-2 py-0.5 text-xs hover:bg-accent', s.layout === name && 'bg-accent')}
                    onClick={() => choose(s.startMs, name)}
                  >
                    {t(`cut.layouts.${name}`)}
                  </button>
                ))}
              </div>
            )}
          </div>
        ))}
      </div>
      <button type="button" className="rounded p-1 hover:bg-accent" aria-label={t('cut.layouts.add')} title={t('cut.layouts.add')} onClick={addHere}>
        <Plus className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
