import { createElement, useCallback, useRef, useState } from 'react';
import { useNavigate } from 'react-router';
import { CheckSystemDependencies, SelectFile } from '@/bridge';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useT } from '@/stores/LocaleProvider';
import { errorText } from '@/lib/errors';
import { speechReadiness, type SpeechReadiness } from '@/lib/speechModels';
import { usePickPath } from './PathPrompt';
import { SpeechSetupDialog } from './SpeechSetupDialog';

/** Whisper-cli and its model, or what is missing; a failed check lets the import go ahead. */
async function checkSpeech(): Promise<SpeechReadiness | null> {
  try {
    const r = speechReadiness((await CheckSystemDependencies())?.speech);
    return r.cliMissing || r.modelMissing ? r : null;
  } catch {
    return null;
  }
}

/**
 * Picks a video, starts its transcription and opens the progress screen. Without whisper-cli or a
 * speech model it first shows `setupDialog` (render it), which says which is missing and offers
 * the model download.
 */
export function useImportVideo() {
  const t = useT();
  const navigate = useNavigate();
  const pickPath = usePickPath();
  const { start } = useActiveTranscriptions();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [setup, setSetup] = useState<SpeechReadiness | null>(null);

  const pickAndStart = useCallback(async () => {
    const path = await pickPath(SelectFile, { kind: 'video', title: t('home.hero.import'), confirmLabel: t('home.hero.import') });
    if (!path) return;
    const id = await start(path);
    navigate('/transcription/' + id);
  }, [pickPath, start, navigate, t]);

  // The import buttons stay enabled while busy (aria-disabled), so they keep the keyboard focus
  // and get it back when the file dialog closes; a second press meanwhile does nothing.
  const running = useRef(false);
  const run = useCallback(
    async (checkFirst: boolean) => {
      if (running.current) return;
      running.current = true;
      setBusy(true);
      setError('');
      try {
        if (checkFirst) {
          const missing = await checkSpeech();
          if (missing) {
            setSetup(missing);
            return;
          }
        }
        await pickAndStart();
      } catch (err) {
        setError(errorText(err));
      } finally {
        running.current = false;
        setBusy(false);
      }
    },
    [pickAndStart],
  );

  const importVideo = useCallback(() => run(true), [run]);

  const setupDialog = createElement(SpeechSetupDialog, {
    readiness: setup,
    onClose: () => setSetup(null),
    onContinue: () => {
      setSetup(null);
      void run(false);
    },
  });

  return { importVideo, busy, error, clearError: () => setError(''), setupDialog };
}
