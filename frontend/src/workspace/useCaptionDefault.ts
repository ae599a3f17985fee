// The user's default caption style, which a cut never opened starts with. Read on arrival and
// again after an editor closes (the editor saves its style as the default).
import { useCallback, useEffect, useRef } from 'react';
import { GetSettings } from '@/bridge';
import { DEFAULT_CAPTION_STYLE, type CaptionStyle } from '@/editor/lib/captionStyle';
import { logFailure } from '@/lib/failures';
import { captionStyleFromSettings } from '@/lib/workspace/manualCut';

export function useCaptionDefault(): { current(): CaptionStyle; refresh(): void } {
  const style = useRef<CaptionStyle>({ ...DEFAULT_CAPTION_STYLE });
  const alive = useRef(true);
  const refresh = useCallback(() => {
    GetSettings().then(
      (s) => {
        if (alive.current) style.current = captionStyleFromSettings(s);
      },
      // Until a read succeeds, new cuts start with the built-in style.
      (err: unknown) => logFailure('read the default caption style', err),
    );
  }, []);
  useEffect(() => {
    alive.current = true;
    refresh();
    return () => {
      alive.current = false;
    };
  }, [refresh]);
  const current = useCallback(() => ({ ...style.current }), []);
  return { current, refresh };
}
