// "Tighten" in the editor's Timeline panel: choices, a live preview of the time saved, and Apply,
// which hands the cut's removals with the proposal added to the editor in one change.
import { Wand2 } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import type { Removal } from '@/lib/cutEditorState';
import { savedSeconds, withProposal } from '@/lib/tighten';
import { useT } from '@/stores/LocaleProvider';
import { TightenChoicesFields } from './TightenChoicesFields';
import { useTighten } from './useTighten';

export function TightenControl(props: {
  historyId: string;
  startMs: number;
  endMs: number;
  removals: Removal[];
  onRemovalsChange(next: Removal[]): void;
}) {
  const t = useT();
  const { state, choose, applied } = useTighten(props);
  const { status } = state;
  const proposal = status.kind === 'ready' ? status.proposal : null;
  const count = proposal?.removals.length ?? 0;

  const apply = () => {
    if (!proposal || count === 0) return;
    props.onRemovalsChange(withProposal(props.removals, proposal));
    applied();
  };

  return (
    <div className="space-y-2" data-testid="tighten">
      <TightenChoicesFields choices={state.choices} onChange={choose} />
      <div className="flex items-center gap-2">
        <p className="min-w-0 flex-1 text-xs" role="status" data-testid="tighten-preview">
          {status.kind === 'loading' || status.kind === 'idle' ? (
            <span className="flex items-center gap-1.5 text-muted-foreground">
              <Spinner className="h-3 w-3" />
              {t('tighten.measuring')}
            </span>
          ) : status.kind === 'error' ? (
            <span className="break-words text-destructive">{status.error}</span>
          ) : count === 0 ? (
            <span className="text-muted-foreground">{t('tighten.nothing')}</span>
          ) : (
            <span className="font-medium">{t('tighten.preview', { seconds: savedSeconds(proposal!.savedMs), count })}</span>
          )}
        </p>
        <Button size="sm" className="h-7" onClick={apply} disabled={count === 0} data-testid="tighten-apply">
          <Wand2 />
          {t('tighten.apply')}
        </Button>
      </div>
    </div>
  );
}
