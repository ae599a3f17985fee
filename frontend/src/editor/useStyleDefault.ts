// The caption style becomes the user's default 500 ms after its last change (an undo or redo
// counts as a change); the grouping of the last saved style is what the back end groups cues by.
import { useEffect, useRef, useState } from 'react';
import { SaveSubtitleStyle } from '@/bridge';
import { captionGroupingKey } from '@/lib/editorDocument';
import type { CaptionStyle } from './lib/captionStyle';
import { toSaveSubtitleStyleInput } from './lib/captionStyle';

const STYLE_SAVE_DELAY_MS = 500;

/** Returns the grouping key of the style last saved as the default (the opening style's at first). */
export function useStyleDefault(style: CaptionStyle): string {
  const [savedGrouping, setSavedGrouping] = useState(() => captionGroupingKey(style));
  // The style the default holds as far as this editor knows: the opening one until a save succeeds.
  const saved = useRef(style);
  useEffect(() => {
    if (style === saved.current) return;
    const timer = setTimeout(() => {
      SaveSubtitleStyle(toSaveSubtitleStyleInput(style)).then(
        () => {
          saved.current = style;
          setSavedGrouping(captionGroupingKey(style));
        },
        // The style still applies to this cut; only the default for new cuts stays as it was.
        () => {},
      );
    }, STYLE_SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [style]);
  return savedGrouping;
}
