import { Clock, FileVideo, Scissors, type LucideIcon } from 'lucide-react';
import type { DashboardStatsView } from '@/bridge';
import { Tooltip } from '@/components/ui/tooltip';
import { formatNumber, formatTimeSaved } from '@/lib/format';
import { cn } from '@/lib/utils';
import { useLocale } from '@/stores/LocaleProvider';

function StatCard({ icon: Icon, label, hint, value, unit, accent }: { icon: LucideIcon; label: string; hint: string; value: string; unit?: string; accent: string }) {
  return (
    <Tooltip content={hint}>
      <div className="relative overflow-hidden rounded-xl border bg-card p-5 shadow-sm" data-testid="stat-card">
        <div className={cn('absolute -right-6 -top-6 h-24 w-24 rounded-full opacity-15 blur-2xl', accent)} />
        <div className="flex items-center gap-2 text-xs font-medium uppercase tracking-wide text-muted-foreground">
          <Icon className="h-4 w-4" />
          {label}
        </div>
        <p className="mt-3 flex items-baseline gap-1.5">
          <span className="font-mono text-3xl font-semibold tracking-tight">{value}</span>
          {unit && <span className="text-sm text-muted-foreground">{unit}</span>}
        </p>
      </div>
    </Tooltip>
  );
}

/** Transcriptions, delivered cuts and the time saved; a dash where the statistics could not be read. */
export function HomeStats({ stats }: { stats: DashboardStatsView | null }) {
  const { t, locale } = useLocale();
  const timeSaved = stats ? formatTimeSaved(stats.estimatedMsSaved, locale) : null;
  return (
    <section className="grid grid-cols-1 gap-4 md:grid-cols-3">
      <StatCard
        icon={FileVideo}
        label={t('home.stats.transcriptions')}
        hint={t('home.stats.transcriptionsHint')}
        value={stats ? formatNumber(locale, stats.transcriptionCount) : '—'}
        accent="bg-accent-2"
      />
      <StatCard
        icon={Scissors}
        label={t('home.stats.cuts')}
        hint={t('home.stats.cutsHint')}
        value={stats ? formatNumber(locale, stats.deliveredCutCount) : '—'}
        unit={stats ? t('home.stats.files', { count: formatNumber(locale, stats.deliveredFileCount ?? stats.deliveredCutCount) }) : undefined}
        accent="bg-accent-3"
      />
      <StatCard
        icon={Clock}
        label={t('home.stats.timeSaved')}
        hint={t('home.stats.timeSavedHint')}
        value={timeSaved ? timeSaved.value : '—'}
        unit={timeSaved ? t(timeSaved.unit === 'hours' ? 'home.stats.hours' : 'home.stats.minutes') : undefined}
        accent="bg-primary"
      />
    </section>
  );
}
