// The Tighten choices: the pace and the two switches, shared by the editor and "Tighten all drafts".
import { cn } from '@/lib/utils';
import { TIGHTEN_PACES, type TightenChoices } from '@/lib/tighten';
import { useT } from '@/stores/LocaleProvider';
import { Switch } from '@/workspace/Switch';
import type { TightenPace } from '@/bridge/types';

const PACE_KEYS: Record<TightenPace, string> = {
  natural: 'tighten.pace.natural',
  fast: 'tighten.pace.fast',
  'extra-fast': 'tighten.pace.extraFast',
};
const PACE_SECONDS: Record<TightenPace, string> = { natural: '0.6', fast: '0.35', 'extra-fast': '0.2' };

export function TightenChoicesFields({ choices, onChange, disabled }: { choices: TightenChoices; onChange(patch: Partial<TightenChoices>): void; disabled?: boolean }) {
  const t = useT();
  return (
    <div className="space-y-2">
      <div role="radiogroup" aria-label={t('tighten.pace')} className="grid grid-cols-3 gap-1 rounded-md bg-muted p-0.5">
        {TIGHTEN_PACES.map((pace) => (
          <button
            key={pace}
            type="button"
            role="radio"
            aria-checked={choices.pace === pace}
            disabled={disabled}
            onClick={() => onChange({ pace })}
            className={cn(
              'rounded px-1.5 py-1 text-xs font-medium text-muted-foreground transition-colors hover:text-foreground disabled:opacity-50',
              choices.pace === pace && 'bg-background text-foreground shadow-sm',
            )}
          >
            {t(PACE_KEYS[pace])}
          </button>
        ))}
      </div>
      <p className="text-[11px] text-muted-foreground">{t('tighten.paceHint', { seconds: PACE_SECONDS[choices.pace] })}</p>
      <label className="flex items-center justify-between gap-2 text-xs">
        {t('tighten.fillers')}
        <Switch checked={choices.fillers} disabled={disabled} onCheckedChange={(fillers) => onChange({ fillers })} aria-label={t('tighten.fillers')} />
      </label>
      <label className="flex items-center justify-between gap-2 text-xs">
        {t('tighten.repeats')}
        <Switch checked={choices.repeats} disabled={disabled} onCheckedChange={(repeats) => onChange({ repeats })} aria-label={t('tighten.repeats')} />
      </label>
    </div>
  );
}
