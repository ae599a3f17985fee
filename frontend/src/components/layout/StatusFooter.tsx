import { useState } from 'react';
import { Link } from 'react-router';
import { AlertCircle, CheckCircle2 } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useUpdate } from '@/stores/UpdateProvider';
import { FIXED_TEXTS } from '@/i18n/translate';
import { Spinner } from '../ui/spinner';
import { DependencyDialog } from './DependencyDialog';

export function StatusFooter() {
  const t = useT();
  const { status } = useSystemStatus();
  const { running } = useActiveTranscriptions();
  const { version } = useUpdate();
  const [open, setOpen] = useState(false);
  const transcribing = running.filter((r) => r.status === 'transcribing').length;
  const speech = status.phase === 'checking' ? [] : status.speech ?? [];
  const windowDeps = status.phase === 'checking' ? [] : status.window ?? [];

  return (
    <footer className="flex h-7 shrink-0 items-center gap-3 border-t bg-sidebar px-3 font-mono text-[11px] text-muted-foreground" data-testid="status-footer">
      <span>
        <span className="font-semibold text-foreground">Brisklet</span> {FIXED_TEXTS.beta}
      </span>
      {transcribing > 0 && (
        <Link to="/history" className="flex items-center gap-1.5 text-primary hover:underline">
          <Spinner className="h-3 w-3" />
          {transcribing} {t('status.transcribing')}
        </Link>
      )}
      <span className="h-3 w-px bg-border" />
      {status.phase === 'checking' && (
        <span className="flex items-center gap-1.5" data-testid="deps-checking">
          <Spinner className="h-3 w-3" />
          {t(status.labelKey)}
        </span>
      )}
      {status.phase === 'ok' && (
        <button className="flex items-center gap-1.5 hover:text-foreground" onClick={() => setOpen(true)} data-testid="deps-ok">
          <CheckCircle2 className="h-3 w-3 text-success" />
          {status.dependencies.map((d) => d.name).join(' · ')}
        </button>
      )}
      {status.phase === 'error' && (
        <button className="flex items-center gap-1.5 text-destructive hover:underline" onClick={() => setOpen(true)} title={status.message} data-testid="deps-error">
          <AlertCircle className="h-3 w-3" />
          {t('status.error.validationFailed')}
        </button>
      )}
      {status.phase !== 'checking' && speech.length > 0 && (
        <>
          <span className="h-3 w-px bg-border" />
          {speech.every((d) => d.ok) ? (
            <button className="flex items-center gap-1.5 hover:text-foreground" onClick={() => setOpen(true)} data-testid="speech-ok">
              <CheckCircle2 className="h-3 w-3 text-success" />
              {speech.map((d) => d.name).join(' · ')}
            </button>
          ) : (
            <button
              className="flex items-center gap-1.5 text-warning hover:underline"
              onClick={() => setOpen(true)}
              title={speech.filter((d) => !d.ok).map((d) => d.error ?? d.name).join('\n')}
              data-testid="speech-missing"
            >
              <AlertCircle className="h-3 w-3" />
              {speech.some((d) => d.name === 'whisper-cli' && !d.ok) ? 'whisper-cli' : t('status.speech.missing')}
            </button>
          )}
        </>
      )}
      {windowDeps.length > 0 && (
        <>
          <span className="h-3 w-px bg-border" />
          {windowDeps.every((d) => d.ok) ? (
            <button className="flex items-center gap-1.5 hover:text-foreground" onClick={() => setOpen(true)} data-testid="video-decoder-ok">
              <CheckCircle2 className="h-3 w-3 text-success" />
              {windowDeps.map((d) => d.name).join(' · ')}
            </button>
          ) : (
            <button
              className="flex items-center gap-1.5 text-warning hover:underline"
              onClick={() => setOpen(true)}
              title={windowDeps.filter((d) => !d.ok).map((d) => d.error ?? d.name).join('\n')}
              data-testid="video-decoder-missing"
            >
              <AlertCircle className="h-3 w-3" />
              {t('status.video.missing')}
            </button>
          )}
        </>
      )}
      <span className="ml-auto" data-testid="app-version">v{version}</span>
      <DependencyDialog open={open} onOpenChange={setOpen} />
    </footer>
  );
}
