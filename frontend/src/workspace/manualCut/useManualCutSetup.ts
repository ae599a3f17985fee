import { useEffect, useState } from 'react';
import { ClosePreviewSession, GetSettings, GetTranscriptionHistory, OpenPreviewSession } from '@/bridge';
import { logFailure } from '@/lib/failures';
import { effectOrNone } from '@/lib/workspace/draft';
import { captionStyleFromSettings } from '@/lib/workspace/manualCut';

/** The transcription's effects and the caption style that new cuts take, and a preview session
 *  held open while the dialog shows. Each is optional: without it the cuts take the defaults. */
export function useManualCutSetup(historyId: string, sourcePath: string) {
  const [effects, setEffects] = useState({ cutEffectStart: 'none', cutEffectEnd: 'none' });
  const [captionStyle, setCaptionStyle] = useState<Record<string, unknown> | undefined>(undefined);

  useEffect(() => {
    let alive = true;
    GetTranscriptionHistory(historyId).then(
      (d) => alive && setEffects({ cutEffectStart: effectOrNone(d?.cutOptions?.cutEffectStart), cutEffectEnd: effectOrNone(d?.cutOptions?.cutEffectEnd) }),
      () => {},
    );
    GetSettings().then((s) => alive && setCaptionStyle(captionStyleFromSettings(s)), () => {});
    let session = '';
    if (sourcePath) {
      OpenPreviewSession(sourcePath).then(
        (id) => {
          if (alive) session = id;
          // An unclosed session only holds a cached frame until the server ends it with the app.
          else ClosePreviewSession(id).catch((err: unknown) => logFailure('close preview session', err));
        },
        () => {},
      );
    }
    return () => {
      alive = false;
      if (session) ClosePreviewSession(session).catch((err: unknown) => logFailure('close preview session', err));
    };
  }, [historyId, sourcePath]);

  return { effects, captionStyle };
}
