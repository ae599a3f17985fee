// Small building blocks of the Media and Clips tabs: panel header, collapsible sections whose
// open state is kept per tab, sliders and effect choices.
import { useState, type ReactNode } from 'react';
import { ChevronDown, Info } from 'lucide-react';
import { Tooltip } from '@/components/ui/tooltip';
import { useT } from '@/stores/LocaleProvider';
import { cn } from '@/lib/utils';
import { OVERLAY_EFFECTS, type OverlayEffect } from './types';

const EXPANDED_KEY = 'brisklet:inspector:expanded';

function readExpanded(tab: string): Record<string, boolean> {
  try {
    const raw = JSON.parse(localStorage.getItem(`${EXPANDED_KEY}:${tab}`) ?? '{}');
    return raw && typeof raw === 'object' && !Array.isArray(raw) ? raw : {};
  } catch {
    return {};
  }
}

function writeExpanded(tab: string, id: string, open: boolean): void {
  try {
    localStorage.setItem(`${EXPANDED_KEY}:${tab}`, JSON.stringify({ ...readExpanded(tab), [id]: open }));
  } catch {
    // storage unavailable: the section still toggles for this session
  }
}

export function PanelHeader({ title, subtitle, action }: { title: string; subtitle: string; action?: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-2 border-b px-4 py-3">
      <div className="min-w-0">
        <h2 className="text-sm font-semibold">{title}</h2>
        <p className="text-xs text-muted-foreground">{subtitle}</p>
      </div>
      {action}
    </div>
  );
}

interface SectionProps {
  tab: string;
  id: string;
  title: string;
  tooltip?: string;
  count?: number;
  action?: ReactNode;
  children: ReactNode;
}

/** A collapsible section, open by default; its state is stored per tab. */
export function Section({ tab, id, title, tooltip, count, action, children }: SectionProps) {
  const [open, setOpen] = useState(() => readExpanded(tab)[id] ?? true);
  const toggle = () => {
    setOpen(!open);
    writeExpanded(tab, id, !open);
  };
  return (
    <section className="border-b px-4 py-3" data-section={id}>
      <div className="flex items-center gap-2">
        <button type="button" className="flex min-w-0 flex-1 items-center gap-1.5 text-left text-xs font-semibold uppercase tracking-wide" onClick={toggle} aria-expanded={open}>
          <ChevronDown className={cn('h-3.5 w-3.5 shrink-0 transition-transform', !open && '-rotate-90')} />
          <span className="truncate">{title}</span>
          {count !== undefined && <span className="rounded bg-muted px-1.5 text-[10px] text-muted-foreground">{count}</span>}
        </button>
        {tooltip && (
          <Tooltip content={tooltip}>
            <span className="text-muted-foreground" aria-label={tooltip}>
              <Info className="h-3.5 w-3.5" />
            </span>
          </Tooltip>
        )}
        {action}
      </div>
      {open && <div className="mt-3 space-y-2">{children}</div>}
    </section>
  );
}

export function Slider({ label, value, min, max, step, onChange, display }: { label: string; value: number; min: number; max: number; step: number; onChange(v: number): void; display: string }) {
  return (
    <label className="block text-xs">
      <span className="flex justify-between">
        <span>{label}</span>
        <span className="tabular-nums text-muted-foreground">{display}</span>
      </span>
      <input
        type="range"
        aria-label={label}
        className="mt-1 w-full accent-primary"
        min={min}
        max={max}
        step={step}
        value={value}
        onChange={(e) => onChange(Number(e.target.value))}
      />
    </label>
  );
}

export function EffectSelect({ label, value, onChange }: { label: string; value: OverlayEffect; onChange(v: string): void }) {
  const t = useT();
  return (
    <label className="block text-xs">
      <span>{label}</span>
      <select
        aria-label={label}
        className="mt-1 h-8 w-full rounded-md border border-input bg-background px-2 text-xs"
        value={value}
        onChange={(e) => onChange(e.target.value)}
      >
        {OVERLAY_EFFECTS.map((name) => (
          <option key={name} value={name}>
            {t(`effect.${name}`)}
          </option>
        ))}
      </select>
    </label>
  );
}

export const percent = (v: number) => `${Math.round(v * 100)}%`;
