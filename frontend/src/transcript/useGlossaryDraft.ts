import { useCallback, useEffect, useState } from 'react';
import { GetTranscriptGlossary, SaveTranscriptGlossary } from '@/bridge';
import { errorText } from '@/lib/errors';
import { glossaryChanged, glossaryText, parseGlossary } from '@/lib/transcript/glossary';

export interface GlossaryDraft {
  text: string;
  setText(text: string): void;
  /** The stored list as the field shows it; null until read. */
  stored: string | null;
  /** The text differs from the stored list. */
  dirty: boolean;
  busy: boolean;
  error: string;
  /** Writes the field; rejects (after showing the error) when the write fails. */
  save(): Promise<void>;
}

/** The glossary field's text, loaded once and saved on demand (by its own button or the screen's Save). */
export function useGlossaryDraft(): GlossaryDraft {
  const [text, setText] = useState('');
  const [stored, setStored] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  useEffect(() => {
    let alive = true;
    GetTranscriptGlossary().then(
      (entries) => {
        if (!alive) return;
        setText(glossaryText(entries));
        setStored(glossaryText(entries));
      },
      (err) => alive && setError(errorText(err)),
    );
    return () => {
      alive = false;
    };
  }, []);

  const save = useCallback(async () => {
    setBusy(true);
    setError('');
    try {
      const saved = glossaryText(await SaveTranscriptGlossary(parseGlossary(text)));
      setText(saved);
      setStored(saved);
    } catch (err) {
      setError(errorText(err));
      throw err;
    } finally {
      setBusy(false);
    }
  }, [text]);

  return { text, setText, stored, dirty: glossaryChanged(text, stored), busy, error, save };
}
