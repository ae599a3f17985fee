// The jobs already running when this page loaded, asked once after the event stream opens:
// both job stores adopt their share from the same answer.
import { ListRunningJobs, whenEventsOpen } from '@/bridge';

let atStart: ReturnType<typeof ListRunningJobs> | null = null;

export function runningJobsAtStart(): ReturnType<typeof ListRunningJobs> {
  atStart ??= whenEventsOpen().then(() => ListRunningJobs());
  return atStart;
}
