import { ALL_PLATFORMS } from '@/lib/workspace/draft';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';

export function PlatformBar({ selected, onChange }: { selected: string[]; onChange: (platforms: string[]) => void }) {
  const t = useT();
  return (
    <div className="flex flex-wrap items-center gap-2" role="group" aria-label={t('draft.panel.platformBarLabel')}>
      <span className="text-xs font-semibold uppercase tracking-wide text-muted-foreground">{t('draft.panel.platformBarLabel')}</span>
      {ALL_PLATFORMS.map((p) => {
        const on = selected.includes(p);
        return (
          <button
            key={p}
            type="button"
            aria-pressed={on}
            onClick={() => onChange(on ? selected.filter((x) => x !== p) : ALL_PLATFORMS.filter((x) => x === p || selected.includes(x)))}
            className={cn(
              'rounded-full border px-3 py-1 text-xs font-medium transition-colors',
              on ? 'border-primary bg-primary text-primary-foreground' : 'border-input bg-background/50 text-muted-foreground hover:bg-accent hover:text-foreground',
            )}
          >
            {t(`cut.modal.platform.${p}`)}
          </button>
        );
      })}
    </div>
  );
}
