// The word-by-word layout of the cut's captions, asked of the back end (which measures the words
// with the render's font) whenever the blocks, the range or the style change; null in classic mode.
import { useEffect, useRef, useState } from 'react';
import { GetCaptionLayout } from '@/bridge';
import type { CaptionBlock, Removal } from '@/lib/cutEditorState';
import { parseCaptionLayout, type CaptionLayout } from '@/lib/wordCaptions';
import { styleForRender, type CaptionStyle } from './lib/captionStyle';

const LAYOUT_DELAY_MS = 150;

interface Inputs {
  historyId: string;
  startMs: number;
  endMs: number;
  removals: readonly Removal[];
  blocks: readonly CaptionBlock[];
  style: CaptionStyle;
}

export function useWordCaptionLayout({ historyId, startMs, endMs, removals, blocks, style }: Inputs): CaptionLayout | null {
  const [layout, setLayout] = useState<CaptionLayout | null>(null);
  const seq = useRef(0);
  const wordMode = style.captionMode !== 'classic';
  useEffect(() => {
    const mine = ++seq.current;
    if (!wordMode || blocks.length === 0) {
      setLayout(null);
      return;
    }
    // Sliders send many changes: ask once they settle.
    const timer = setTimeout(() => {
      GetCaptionLayout({
        historyId,
        startMs,
        endMs,
        removals: removals.map((r) => ({ startMs: r.startMs, endMs: r.endMs })),
        cues: blocks.map((b) => ({ startMs: b.startMs, endMs: b.endMs, text: b.text })),
        style: styleForRender(style),
      }).then(
        (raw) => {
          if (mine === seq.current) setLayout(parseCaptionLayout(raw));
        },
        // Without a layout the preview falls back to whole cues; the render still lights words.
        (err) => {
          if (mine === seq.current) setLayout(null);
          console.warn('caption layout', err);
        },
      );
    }, LAYOUT_DELAY_MS);
    return () => clearTimeout(timer);
  }, [wordMode, historyId, startMs, endMs, removals, blocks, style]);
  return layout;
}
