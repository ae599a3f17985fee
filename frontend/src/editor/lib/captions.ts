// Caption blocks in the live preview: lines, layout over the crop window, animation and delay.
import type { CaptionBlock } from '@/lib/cutEditorState';
import type { CaptionStyle } from './captionStyle';
import { easeInOutCubic } from './effects';

/** Lines of a block: carriage returns, CR LF, line feeds and the two characters "\" "n" all break. */
export function captionLines(text: string, uppercase = false): string[] {
  const lines = text.split(/\r\n|\r|\n|\\n/).map((l) => l.trim());
  while (lines.length > 1 && lines[lines.length - 1] === '') lines.pop();
  return uppercase ? lines.map((l) => l.toUpperCase()) : lines;
}

/** Text with its line breaks made real, for the edit box. */
export function editableText(text: string): string {
  return text.replace(/\r\n|\r|\\n/g, '\n');
}

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface CaptionLayout {
  fontSize: number;
  lineHeight: number;
  centerX: number;
  centerY: number;
  blockHeight: number;
  /** Padding of the background box, in box pixels. */
  boxPadding: number;
}

/**
 * Where a block of `lineCount` lines is drawn on a video box of `boxHeight` pixels whose crop window
 * is `crop` (coordinates inside the video box). `zoom` and `slide` are the eased in-animation values
 * (1 when not animating).
 */
export function captionLayout(
  style: CaptionStyle, boxHeight: number, crop: Box, lineCount: number, anim: { zoom?: number; slide?: number } = {},
): CaptionLayout {
  const k = boxHeight / 1920;
  let fontSize = Math.round(style.fontSize * k);
  if (anim.zoom !== undefined) fontSize = Math.round(fontSize * (0.5 + 0.5 * anim.zoom));
  const lineHeight = fontSize + Math.round(style.lineSpacing * k);
  const blockHeight = lineHeight * Math.max(1, lineCount);
  const custom = style.positionMode === 'custom';
  const centerX = custom ? crop.left + crop.width * style.customX : crop.left + crop.width / 2;
  let centerY: number;
  if (custom) centerY = boxHeight * style.customY;
  else if (style.verticalPosition === 'top') centerY = Math.round(style.topMargin * k) + blockHeight / 2;
  else centerY = boxHeight - Math.round(style.bottomMargin * k) - blockHeight / 2;
  if (anim.slide !== undefined) centerY += boxHeight * (1 - anim.slide);
  const boxPadding = Math.round((style.boxBorderW || 10) * k);
  return { fontSize, lineHeight, centerX, centerY, blockHeight, boxPadding };
}

/** Index of the block with start ≤ t < end in a list sorted by start, or -1. */
export function blockIndexAt(blocks: readonly CaptionBlock[], t: number): number {
  let lo = 0;
  let hi = blocks.length - 1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    const b = blocks[mid];
    if (t < b.startMs) hi = mid - 1;
    else if (t >= b.endMs) lo = mid + 1;
    else return mid;
  }
  return -1;
}

export interface BlockAnimation {
  opacity: number;
  /** Eased in-progress for zoom and slide while entering; undefined once in. */
  zoom?: number;
  slide?: number;
}

/** Opacity and in-animation of a block `t` ms after its start. */
export function blockAnimation(style: CaptionStyle, block: CaptionBlock, t: number): BlockAnimation {
  const effect = style.animationEffect;
  if (effect !== 'fade' && effect !== 'slide_up' && effect !== 'zoom_in') return { opacity: 1 };
  const len = block.endMs - block.startMs;
  const inMs = Math.min(style.animationInMs || 200, len * 0.8);
  const outMs = Math.min(style.animationOutMs || 150, len * 0.8);
  let opacity = 1;
  const out: BlockAnimation = { opacity };
  if (inMs > 0 && t < inMs) {
    const e = easeInOutCubic(t / inMs);
    opacity = e;
    if (effect === 'zoom_in') out.zoom = e;
    if (effect === 'slide_up') out.slide = e;
  }
  if (outMs > 0 && t > len - outMs) opacity = Math.min(opacity, easeInOutCubic((len - t) / outMs));
  out.opacity = opacity;
  return out;
}

/**
 * Blocks as sent to the render: shifted by the delay, those entirely outside 0..durMs dropped, the
 * rest clipped, and those under 50 ms dropped. A delay of 0 sends the blocks as they are.
 */
export function shiftBlocksForRender(blocks: readonly CaptionBlock[], delayMs: number, durMs: number): CaptionBlock[] {
  if (delayMs === 0) return blocks.map((b) => ({ ...b }));
  const out: CaptionBlock[] = [];
  for (const b of blocks) {
    const s = b.startMs + delayMs;
    const e = b.endMs + delayMs;
    if (e <= 0 || s >= durMs) continue;
    const cs = Math.max(0, s);
    const ce = Math.min(durMs, e);
    if (ce - cs < 50) continue;
    out.push({ ...b, startMs: cs, endMs: ce });
  }
  return out;
}

export function clampDelay(ms: number): number {
  if (!Number.isFinite(ms)) return 0;
  return Math.min(10_000, Math.max(-10_000, Math.round(ms)));
}

/** "+0.20s", "-1.00s", "0.00s". */
export function formatDelay(ms: number): string {
  const s = (ms / 1000).toFixed(2);
  return ms > 0 ? `+${s}s` : `${s}s`;
}

/** Caption block handle drags on the output timeline (100 ms minimum length). */
export function dragBlockStart(block: CaptionBlock, valueMs: number): CaptionBlock {
  return { ...block, startMs: Math.round(Math.min(Math.max(valueMs, 0), block.endMs - 100)) };
}

export function dragBlockEnd(block: CaptionBlock, valueMs: number, outputDurMs: number): CaptionBlock {
  const max = Math.max(1, outputDurMs);
  return { ...block, endMs: Math.round(Math.max(Math.min(valueMs, max), block.startMs + 100)) };
}

/** A block moved to start at `startMs`, keeping its length, inside 0..`outputDurMs`. */
export function dragBlockMove(block: CaptionBlock, startMs: number, outputDurMs: number): CaptionBlock {
  const len = block.endMs - block.startMs;
  const s = Math.max(0, Math.round(Math.min(Math.max(0, startMs), outputDurMs - len)));
  return { ...block, startMs: s, endMs: s + len };
}

const NAMED: Record<string, [number, number, number]> = {
  black: [0, 0, 0], white: [255, 255, 255], yellow: [255, 255, 0], red: [255, 0, 0], blue: [0, 0, 255],
  green: [0, 128, 0], cyan: [0, 255, 255], magenta: [255, 0, 255], orange: [255, 165, 0],
};

/**
 * A caption colour as the style panel writes it out: a named colour in the interface's language
 * (its opacity kept), hex values as they are, "—" for none.
 */
export function captionColorLabel(text: string, t: (key: string) => string): string {
  const value = (text || '').trim();
  if (!value) return '—';
  const at = value.indexOf('@');
  const name = (at < 0 ? value : value.slice(0, at)).toLowerCase();
  if (!(name in NAMED)) return value;
  return t(`caption.color.${name}`) + (at < 0 ? '' : value.slice(at));
}

/** A caption colour ("name", "#rrggbb" or ffmpeg's "0xrrggbb", optionally "@opacity") as CSS and as
 *  the "#rrggbb" a colour input shows, or the fallback (hex null) when it names no colour. */
export function parseCaptionColor(text: string, fallback: string, defaultAlpha = 1): { css: string; alpha: number; hex: string | null } {
  const [name, alphaText] = (text || '').trim().split('@');
  const lower = (name ?? '').toLowerCase();
  let rgb: [number, number, number] | null = NAMED[lower] ?? null;
  const m = /^(?:#|0x)([0-9a-f]{6})$/i.exec(lower);
  if (m) {
    const n = parseInt(m[1], 16);
    rgb = [(n >> 16) & 255, (n >> 8) & 255, n & 255];
  }
  const hex = rgb ? '#' + rgb.map((c) => c.toString(16).padStart(2, '0')).join('') : null;
  const parsedAlpha = alphaText !== undefined ? Number(alphaText) : NaN;
  const alpha = Number.isFinite(parsedAlpha) ? Math.min(1, Math.max(0, parsedAlpha)) : defaultAlpha;
  if (!rgb) return { css: fallback, alpha, hex: null };
  return { css: `rgb(${rgb[0]}, ${rgb[1]}, ${rgb[2]})`, alpha, hex };
}
