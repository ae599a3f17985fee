import { ArrowRight, Scissors, Wand2 } from 'lucide-react';
import { useNavigate } from 'react-router';
import { Button } from '@/components/ui/button';
import type { HomeSuggestion } from '@/lib/home';
import { useT } from '@/stores/LocaleProvider';

/** What to do next with the most recent transcription: resume its draft or ask for suggestions. */
export function SuggestionBanner({ suggestion, onDismiss }: { suggestion: HomeSuggestion; onDismiss: () => void }) {
  const t = useT();
  const navigate = useNavigate();
  const resume = suggestion.kind === 'resume-draft';
  return (
    <section className="flex items-center gap-4 rounded-xl border border-primary/30 bg-primary/5 p-5" data-testid="home-suggestion">
      <span className="flex h-11 w-11 shrink-0 items-center justify-center rounded-xl bg-primary/15 text-primary">{resume ? <Scissors className="h-5 w-5" /> : <Wand2 className="h-5 w-5" />}</span>
      <div className="min-w-0 flex-1">
        <p className="font-semibold">{t(resume ? 'home.suggestion.resumeDraft.title' : 'home.suggestion.tryAi.title')}</p>
        <p className="truncate text-sm text-muted-foreground">
          {suggestion.kind === 'resume-draft'
            ? t('home.suggestion.resumeDraft.body', { count: suggestion.count, file: suggestion.fileName })
            : t('home.suggestion.tryAi.body', { file: suggestion.fileName })}
        </p>
      </div>
      <Button onClick={() => navigate('/history/' + suggestion.historyId, { state: resume ? undefined : { suggestOnArrival: true } })}>
        {t(resume ? 'home.suggestion.resumeDraft.cta' : 'home.suggestion.tryAi.cta')}
        <ArrowRight />
      </Button>
      <Button variant="ghost" size="sm" onClick={onDismiss}>
        {t('home.suggestion.dismiss')}
      </Button>
    </section>
  );
}
