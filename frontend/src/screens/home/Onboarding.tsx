import { ArrowRight, Cpu, FileVideo, KeyRound, Plus, Upload, type LucideIcon } from 'lucide-react';
import { useNavigate } from 'react-router';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { Tooltip } from '@/components/ui/tooltip';
import { useT } from '@/stores/LocaleProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';

function SetupItem({ icon: Icon, label, tooltip, onClick }: { icon: LucideIcon; label: string; tooltip: string; onClick: () => void }) {
  return (
    <Tooltip content={tooltip} side="left">
      <button onClick={onClick} className="flex w-full items-center gap-3 rounded-lg border bg-background/40 px-3 py-3 text-left text-sm font-medium transition-colors hover:border-primary/40 hover:bg-accent">
        <span className="flex h-8 w-8 items-center justify-center rounded-lg bg-muted text-primary">
          <Icon className="h-4 w-4" />
        </span>
        <span className="flex-1">{label}</span>
        <ArrowRight className="h-4 w-4 text-muted-foreground" />
      </button>
    </Tooltip>
  );
}

/** The first visit: an invitation to import and what is left to set up. */
export function Onboarding({ hasKey, busy, onImport }: { hasKey: boolean; busy: boolean; onImport: () => void }) {
  const t = useT();
  const navigate = useNavigate();
  const { status } = useSystemStatus();
  return (
    <div className="grid gap-6 lg:grid-cols-[1.4fr_1fr]">
      <section className="relative overflow-hidden rounded-2xl border bg-gradient-to-br from-primary/15 via-card to-card p-10 shadow-sm">
        <div className="absolute -right-16 -top-16 h-64 w-64 rounded-full bg-primary/20 blur-3xl" />
        <div className="relative space-y-4">
          <span className="flex h-14 w-14 items-center justify-center rounded-2xl bg-primary text-primary-foreground shadow-lg shadow-primary/30">
            <FileVideo className="h-7 w-7" />
          </span>
          <h1 className="text-3xl font-bold tracking-tight">{t('home.onboarding.title')}</h1>
          <p className="max-w-md text-muted-foreground">{t('home.onboarding.subtitle')}</p>
          <Button size="lg" onClick={onImport} aria-disabled={busy} className="aria-disabled:opacity-50" data-testid="import-video">
            {busy ? <Spinner /> : <Upload />}
            {t('home.onboarding.cta')}
          </Button>
        </div>
      </section>
      <section className="h-fit rounded-2xl border bg-card p-6 shadow-sm">
        <h2 className="mb-4 text-sm font-semibold uppercase tracking-wide text-muted-foreground">{t('home.setup.title')}</h2>
        <div className="space-y-2">
          {!hasKey && <SetupItem icon={KeyRound} label={t('home.setup.openaiKey')} tooltip={t('home.setup.tooltip.openaiKey')} onClick={() => navigate('/settings')} />}
          {status.phase !== 'ok' && <SetupItem icon={Cpu} label={t('home.setup.ffmpeg')} tooltip={t('home.setup.tooltip.ffmpeg')} onClick={() => navigate('/settings')} />}
          <SetupItem icon={Plus} label={t('home.setup.importVideo')} tooltip={t('home.setup.tooltip.importVideo')} onClick={onImport} />
        </div>
      </section>
    </div>
  );
}
