// Small controls of the Media and Clips tabs: sliders and effect choices.
import { useT } from '@/stores/LocaleProvider';
import { OVERLAY_EFFECTS, type OverlayEffect } from './types';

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
