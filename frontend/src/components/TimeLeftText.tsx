import { timeLeftLabel, type ActiveCutJob } from '@/lib/cutJobs';
import { useNow } from '@/lib/useNow';
import { useT } from '@/stores/LocaleProvider';

/** A render's time left, counting down each second between the back end's estimates. */
export function TimeLeftText({ progress, testId }: { progress: Pick<ActiveCutJob, 'timeLeftMs' | 'timeLeftAt'>; testId?: string }) {
  const t = useT();
  const now = useNow(1000, progress.timeLeftMs != null);
  return <span data-testid={testId}>{timeLeftLabel(progress, t, now)}</span>;
}
