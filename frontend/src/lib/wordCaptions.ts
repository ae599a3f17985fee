// Word-by-word captions in the preview: the screens the back end laid out for the render (same
// positions, same lit spans), and which word is lit or scaled up at a moment of the clip.

export type CaptionMode = 'classic' | 'highlight' | 'karaoke' | 'pop';
export const CAPTION_MODES: readonly CaptionMode[] = ['classic', 'highlight', 'karaoke', 'pop'];

/** How long the active word stays scaled up in pop mode (the render uses the same span). */
export const POP_MS = 150;

export interface FrameBox {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface LaidOutWord {
  text: string;
  /** Left edge and baseline in pixels of the 1080 x 1920 frame. */
  x: number;
  baseline: number;
  width: number;
  activeFromMs: number;
  activeToMs: number;
  popX: number;
  popSize: number;
  /** The highlight box behind the lit word (padding included), and the same while scaled up. */
  box?: FrameBox;
  popBox?: FrameBox;
}

export interface CaptionScreen {
  startMs: number;
  endMs: number;
  fontSize: number;
  ascent: number;
  descent: number;
  lines: FrameBox[];
  words: LaidOutWord[];
  /** Corner radius of the highlight boxes. */
  boxRadius?: number;
}

export interface CaptionLayout {
  mode: CaptionMode;
  frameWidth: number;
  frameHeight: number;
  screens: CaptionScreen[];
}

export type WordLook = 'base' | 'lit' | 'popped';

export interface WordAt {
  word: LaidOutWord;
  look: WordLook;
}

export function isCaptionMode(v: unknown): v is CaptionMode {
  return typeof v === 'string' && (CAPTION_MODES as readonly string[]).includes(v);
}

/** The screen shown at clip time tMs ([startMs, endMs), as the render enables it), or null. */
export function screenAt(layout: CaptionLayout, tMs: number): CaptionScreen | null {
  for (const s of layout.screens) if (tMs >= s.startMs && tMs < s.endMs) return s;
  return null;
}

/** Each word of the screen at tMs with the look the render gives it at that moment. */
export function wordsAt(layout: CaptionLayout, tMs: number): WordAt[] {
  const screen = screenAt(layout, tMs);
  if (!screen) return [];
  return screen.words.map((word) => {
    const from = Math.max(word.activeFromMs, screen.startMs);
    const to = Math.min(word.activeToMs, screen.endMs);
    const active = tMs >= from && tMs < to;
    let look: WordLook = 'base';
    if (layout.mode === 'karaoke') look = tMs >= from ? 'lit' : 'base';
    else if (active) look = layout.mode === 'pop' && tMs < Math.min(to, from + POP_MS) ? 'popped' : 'lit';
    return { word, look };
  });
}

/** The rounded highlight box drawn behind a word with this look (frame pixels), or null for none. */
export function highlightBox(screen: CaptionScreen, word: LaidOutWord, look: WordLook): (FrameBox & { r: number }) | null {
  if (look === 'base') return null;
  const box = look === 'popped' ? word.popBox : word.box;
  if (!box) return null;
  return { ...box, r: Math.max(0, Math.min(screen.boxRadius ?? 0, box.w / 2, box.h / 2)) };
}

/** Frame pixels to canvas pixels for a crop window of the given size and place. */
export function frameToCanvas(layout: Pick<CaptionLayout, 'frameWidth' | 'frameHeight'>, crop: { left: number; top: number; width: number; height: number }) {
  const kx = crop.width / layout.frameWidth;
  const ky = crop.height / layout.frameHeight;
  return { x: (px: number) => crop.left + px * kx, y: (py: number) => crop.top + py * ky, k: ky };
}

/** Reads a GetCaptionLayout answer; anything malformed gives an empty classic layout. */
export function parseCaptionLayout(raw: unknown): CaptionLayout {
  const empty: CaptionLayout = { mode: 'classic', frameWidth: 1080, frameHeight: 1920, screens: [] };
  if (!raw || typeof raw !== 'object') return empty;
  const r = raw as Record<string, unknown>;
  if (!isCaptionMode(r.mode) || !Array.isArray(r.screens)) return empty;
  return {
    mode: r.mode,
    frameWidth: typeof r.frameWidth === 'number' ? r.frameWidth : 1080,
    frameHeight: typeof r.frameHeight === 'number' ? r.frameHeight : 1920,
    screens: r.screens as CaptionScreen[],
  };
}

/** Sample words for the style panel's live sample, and the one lit at step i of its loop. */
export const SAMPLE_WORDS = 4;
export function sampleLooks(mode: CaptionMode, step: number, wordsOnScreen: number): { index: number; look: WordLook; shown: boolean }[] {
  const active = ((step % SAMPLE_WORDS) + SAMPLE_WORDS) % SAMPLE_WORDS;
  const per = Math.min(3, Math.max(1, Math.round(wordsOnScreen) || 3));
  const group = Math.floor(active / per);
  return Array.from({ length: SAMPLE_WORDS }, (_, index) => {
    if (mode === 'classic') return { index, look: 'base' as WordLook, shown: true };
    if (mode === 'pop') {
      const shown = Math.floor(index / per) === group;
      return { index, look: (index === active ? 'popped' : 'base') as WordLook, shown };
    }
    const lit = mode === 'karaoke' ? index <= active : index === active;
    return { index, look: (lit ? 'lit' : 'base') as WordLook, shown: true };
  });
}
