// The caption style as the editor keeps it, its defaults, and the mapping to the saved user default.
import { isCaptionMode, type CaptionMode } from '@/lib/wordCaptions';

export type CaptionAnimation = 'none' | 'fade' | 'slide_up' | 'zoom_in';

// A type alias (not an interface) so that it also passes where a plain record is expected.
export type CaptionStyle = {
  fontFamily: string;
  fontColor: string;
  fontSize: number;
  fontBold: boolean;
  borderColor: string;
  borderWidth: number;
  shadowColor: string;
  shadowX: number;
  shadowY: number;
  uppercase: boolean;
  bottomMargin: number;
  topMargin: number;
  verticalPosition: 'top' | 'bottom';
  lineSpacing: number;
  animationEffect: CaptionAnimation;
  animationInMs: number;
  animationOutMs: number;
  boxEnabled: boolean;
  boxColor: string;
  boxBorderW: number;
  positionMode: '' | 'custom';
  customX: number;
  customY: number;
  maxLineChars: number;
  wordsPerCue: number;
  /** "classic" draws whole cues; the other modes light the spoken word. */
  captionMode: CaptionMode;
  highlightColor: string;
  /** Empty: no box behind the lit word. */
  highlightBoxColor: string;
  /** Pop mode: words shown at once, 1 to 3. */
  wordsOnScreen: number;
};

export const DEFAULT_CAPTION_STYLE: Readonly<CaptionStyle> = Object.freeze({
  fontFamily: 'Impact',
  fontColor: 'yellow',
  fontSize: 58,
  fontBold: false,
  borderColor: 'black',
  borderWidth: 6,
  shadowColor: '',
  shadowX: 3,
  shadowY: 3,
  uppercase: false,
  bottomMargin: 120,
  topMargin: 40,
  verticalPosition: 'bottom',
  lineSpacing: 8,
  animationEffect: 'fade',
  animationInMs: 200,
  animationOutMs: 150,
  boxEnabled: false,
  boxColor: 'black@0.6',
  boxBorderW: 10,
  positionMode: '',
  customX: 0.5,
  customY: 0.85,
  maxLineChars: 22,
  wordsPerCue: 0,
  captionMode: 'classic',
  highlightColor: '#00ffff',
  highlightBoxColor: '',
  wordsOnScreen: 3,
});

const ANIMATIONS: readonly string[] = ['none', 'fade', 'slide_up', 'zoom_in'];

const isNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isStr = (v: unknown): v is string => typeof v === 'string';
const isBool = (v: unknown): v is boolean => typeof v === 'boolean';

/** Takes each field of a stored style when it has the right type, else the default. */
export function normalizeCaptionStyle(raw: unknown): CaptionStyle {
  const src = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  const out: CaptionStyle = { ...DEFAULT_CAPTION_STYLE };
  const pick = <K extends keyof CaptionStyle>(key: K, ok: (v: unknown) => boolean) => {
    if (ok(src[key])) out[key] = src[key] as CaptionStyle[K];
  };
  for (const key of ['fontFamily', 'fontColor', 'borderColor', 'shadowColor', 'boxColor', 'highlightColor', 'highlightBoxColor'] as const) pick(key, isStr);
  for (const key of ['fontBold', 'uppercase', 'boxEnabled'] as const) pick(key, isBool);
  for (const key of [
    'fontSize', 'borderWidth', 'shadowX', 'shadowY', 'bottomMargin', 'topMargin', 'lineSpacing',
    'animationInMs', 'animationOutMs', 'boxBorderW', 'customX', 'customY', 'maxLineChars', 'wordsPerCue', 'wordsOnScreen',
  ] as const) pick(key, isNum);
  pick('captionMode', isCaptionMode);
  pick('verticalPosition', (v) => v === 'top' || v === 'bottom');
  pick('animationEffect', (v) => isStr(v) && ANIMATIONS.includes(v));
  pick('positionMode', (v) => v === '' || v === 'custom');
  return out;
}

/** The style as the user's saved default: every field prefixed with "subtitle". */
export function toSaveSubtitleStyleInput(style: CaptionStyle): Record<string, unknown> {
  const rounded = new Set<keyof CaptionStyle>([
    'fontSize', 'borderWidth', 'shadowX', 'shadowY', 'bottomMargin', 'topMargin', 'lineSpacing',
    'animationInMs', 'animationOutMs', 'boxBorderW', 'maxLineChars', 'wordsPerCue', 'wordsOnScreen',
  ]);
  const out: Record<string, unknown> = {};
  for (const key of Object.keys(DEFAULT_CAPTION_STYLE) as (keyof CaptionStyle)[]) {
    const name = 'subtitle' + key.charAt(0).toUpperCase() + key.slice(1);
    const value = style[key];
    out[name] = rounded.has(key) && isNum(value) ? Math.round(value) : value;
  }
  out.subtitlePositionMode = style.positionMode ?? '';
  out.subtitleCustomX = isNum(style.customX) ? style.customX : 0.5;
  out.subtitleCustomY = isNum(style.customY) ? style.customY : 0.85;
  return out;
}

/**
 * The renderer reads "#rrggbb" but not "#rrggbb@opacity", which the box colour picker writes; its
 * "0x" form carries the same colour and opacity. Other colours pass unchanged.
 */
export function renderableColor(color: string): string {
  const m = /^\s*#([0-9a-fA-F]{6}(?:[0-9a-fA-F]{2})?)@(.+?)\s*$/.exec(color);
  return m ? `0x${m[1]}@${m[2]}` : color;
}

/** The style as sent with a render request. */
export function styleForRender(style: CaptionStyle): CaptionStyle {
  return {
    ...style,
    fontColor: renderableColor(style.fontColor),
    borderColor: renderableColor(style.borderColor),
    shadowColor: renderableColor(style.shadowColor),
    boxColor: renderableColor(style.boxColor),
    highlightColor: renderableColor(style.highlightColor),
    highlightBoxColor: renderableColor(style.highlightBoxColor),
  };
}
