// Settings → Transcription: the glossary of preferred spellings, one per line; saved by its own
// button or with the rest of the settings.
import { Check } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { useT } from '@/stores/LocaleProvider';
import type { GlossaryDraft } from './useGlossaryDraft';

export function GlossaryEditor({ g }: { g: GlossaryDraft }) {
  const t = useT();
  const { text, setText, stored, busy, error, dirty } = g;
  // A failed save shows its error in the field's own alert.
  const save = () => g.save().catch(() => undefined);
  return (
    <div className="space-y-2">
      <label htmlFor="field-transcriptGlossary" className="text-sm font-medium">
        {t('settings.glossary.label')}
      </label>
      <textarea
        id="field-transcriptGlossary"
        value={text}
        rows={5}
        placeholder={'Brisklet\nOpenCV'}
        onChange={(e) => setText(e.target.value)}
        // Read-only until the stored glossary arrives, so nothing typed is overwritten by it.
        disabled={stored === null && !error}
        className="w-full rounded-md border bg-background px-3 py-2 font-mono text-sm outline-none focus-visible:ring-2 focus-visible:ring-ring"
        data-testid="glossary-field"
      />
      <p className="text-xs text-muted-foreground">{t('settings.glossary.hint')}</p>
      {error && (
        <p className="break-words text-xs text-destructive" role="alert">
          {error}
        </p>
      )}
      <div className="flex items-center gap-3">
        <Button size="sm" onClick={() => void save()} disabled={busy || !dirty} data-testid="glossary-save">
          {busy && <Spinner />}
          {t('settings.glossary.save')}
        </Button>
        {stored !== null && !dirty && !busy && stored !== '' && (
          <span className="flex items-center gap-1 text-xs text-muted-foreground" role="status">
            <Check className="h-3.5 w-3.5 text-success" />
            {t('settings.glossary.saved')}
          </span>
        )}
      </div>
    </div>
  );
}
