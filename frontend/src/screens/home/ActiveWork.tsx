import { Loader2, Scissors } from 'lucide-react';
import { Link, useNavigate } from 'react-router';
import { jobStep, platformLabel } from '@/lib/cutJobs';
import { baseName } from '@/lib/utils';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { useT } from '@/stores/LocaleProvider';

/** Transcriptions and renders running now, each a link to its page; nothing when none runs. */
export function ActiveWork() {
  const t = useT();
  const navigate = useNavigate();
  const { running } = useActiveTranscriptions();
  const { active } = useCutJobs();
  const transcribing = running.filter((r) => r.status === 'transcribing');
  const jobs = Object.values(active);
  if (transcribing.length === 0 && jobs.length === 0) return null;
  return (
    <section className="space-y-3">
      <h2 className="text-sm font-semibold uppercase tracking-wide text-muted-foreground">{t('home.active.title')}</h2>
      <div className="flex flex-wrap gap-2">
        {transcribing.map((r) => (
          <Link key={r.id} to={'/transcription/' + r.id} className="inline-flex items-center gap-2 rounded-full border bg-card px-3 py-1.5 text-sm shadow-sm hover:border-primary/50">
            <Loader2 className="h-3.5 w-3.5 animate-spin text-primary" />
            {t('home.active.transcribing', { file: baseName(r.filePath) })}
            <span className="font-mono text-xs text-primary">{Math.round(r.progress)}%</span>
          </Link>
        ))}
        {jobs.map((j) => (
          <button
            key={j.jobId}
            onClick={() => j.historyRecordId && navigate('/history/' + j.historyRecordId)}
            className="inline-flex items-center gap-2 rounded-full border bg-card px-3 py-1.5 text-sm shadow-sm hover:border-primary/50"
          >
            <Scissors className="h-3.5 w-3.5 text-primary" />
            {t('home.active.cutting', { platform: platformLabel(j.platform) })}
            <span className="font-mono text-xs text-primary">{jobStep(j).percent}%</span>
          </button>
        ))}
      </div>
    </section>
  );
}
