import { ALL_FORMATS, toggleFormat, type OutputFormat } from '@/lib/workspace/formats';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';

/** The output shapes a render makes, beside the platforms; at least one stays chosen. */
export function FormatBar({ selected, onChange }: { selected: OutputFormat[]; onChange: (formats: OutputFormat[]) => void }) {
  const t = useT();
  return (
    <div className="flex flex-wrap items-center gap-2" role="group" aria-label={t('draft.panel.formatBarLabel')}>
      <span className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t('draft.panel.formatBarLabel')}</span>
      {ALL_FORMATS.map((f) => {
        const on = selected.includes(f);
        return (
          <button
            key={f}
            type="button"
            aria-pressed={on}
            data-format={f}
            title={t(`draft.panel.format.${f}`)}
            onClick={() => onChange(toggleFormat(selected, f))}
            className={cn(
              'rounded-full border px-3 py-1 text-xs font-medium tabular-nums transition-colors',
              on ? 'border-primary bg-primary text-primary-foreground' : 'border-input bg-background/50 text-muted-foreground hover:bg-accent hover:text-foreground',
            )}
          >
            {f}
          </button>
        );
      })}
    </div>
  );
}
