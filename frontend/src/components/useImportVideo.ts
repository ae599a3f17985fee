import { useCallback, useState } from 'react';
import { useNavigate } from 'react-router';
import { SelectFile } from '@/bridge';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useT } from '@/stores/LocaleProvider';
import { errorText } from '@/lib/errors';
import { usePickPath } from './PathPrompt';

/** Picks a video, starts its transcription and opens the progress screen. */
export function useImportVideo() {
  const t = useT();
  const navigate = useNavigate();
  const pickPath = usePickPath();
  const { start } = useActiveTranscriptions();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');

  const importVideo = useCallback(async () => {
    setBusy(true);
    setError('');
    try {
      const path = await pickPath(SelectFile, t('home.hero.import'), t('home.hero.import'), '/home/me/Videos/recording.mp4');
      if (!path) return;
      const id = await start(path);
      navigate('/transcription/' + id);
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  }, [pickPath, start, navigate, t]);

  return { importVideo, busy, error, clearError: () => setError('') };
}
