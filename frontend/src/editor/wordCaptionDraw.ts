// Draws one screen of word-by-word captions on the preview canvas at the places the render uses.
import type { CaptionStyle } from './lib/captionStyle';
import { parseCaptionColor, type Box } from './lib/captions';
import { frameToCanvas, highlightBox, type CaptionLayout, type LaidOutWord, type WordAt } from '@/lib/wordCaptions';

/** The scaled-up word's width as the render draws it: its box less the padding, else scaled from its width. */
export function poppedWidth(word: LaidOutWord, style: Pick<CaptionStyle, 'boxBorderW'>, fontSize?: number): number {
  if (word.popBox) return Math.max(0, word.popBox.w - 2 * (style.boxBorderW >= 1 ? style.boxBorderW : 10));
  return word.width * (word.popSize / (fontSize || word.popSize));
}

export function drawCaptionWords(ctx: CanvasRenderingContext2D, layout: CaptionLayout, words: readonly WordAt[], style: CaptionStyle, crop: Box): void {
  if (words.length === 0) return;
  const map = frameToCanvas(layout, crop);
  const family = `${style.fontFamily ? JSON.stringify(style.fontFamily) + ', ' : ''}Impact, sans-serif`;
  const base = parseCaptionColor(style.fontColor, 'rgb(255, 255, 255)');
  const lit = parseCaptionColor(style.highlightColor, 'rgb(0, 255, 255)');
  const border = parseCaptionColor(style.borderColor, 'rgb(0, 0, 0)');
  const litBox = style.highlightBoxColor ? parseCaptionColor(style.highlightBoxColor, 'rgb(0, 0, 0)', 1) : null;
  const screen = layout.screens.find((s) => s.words.includes(words[0].word));
  ctx.save();
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  if (style.boxEnabled && screen) {
    const box = parseCaptionColor(style.boxColor, 'rgb(0, 0, 0)', 0.6);
    const pad = style.boxBorderW || 10;
    ctx.globalAlpha = box.alpha;
    ctx.fillStyle = box.css;
    for (const l of screen.lines) ctx.fillRect(map.x(l.x - pad), map.y(l.y - pad), (l.w + 2 * pad) * map.k, (l.h + 2 * pad) * map.k);
    ctx.globalAlpha = 1;
  }
  for (const { word, look } of words) {
    const popped = look === 'popped';
    const size = (popped ? word.popSize : screen?.fontSize ?? word.popSize) * map.k;
    const x = map.x(popped ? word.popX : word.x);
    const y = map.y(word.baseline);
    ctx.font = `${style.fontBold ? 'bold ' : ''}${size}px ${family}`;
    // The text is stretched to the measured width so that it covers the place the render draws on.
    const measured = ctx.measureText(word.text).width || 1;
    const target = (popped ? poppedWidth(word, style, screen?.fontSize) : word.width) * map.k;
    const box = litBox && screen ? highlightBox(screen, word, look) : null;
    if (box && litBox) {
      // The render's rounded box, at the place and size it gives.
      ctx.globalAlpha = litBox.alpha;
      ctx.fillStyle = litBox.css;
      ctx.beginPath();
      ctx.roundRect(map.x(box.x), map.y(box.y), box.w * map.k, box.h * map.k, box.r * map.k);
      ctx.fill();
      ctx.globalAlpha = 1;
    }
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(target / measured, 1);
    if (style.borderWidth > 0) {
      ctx.lineJoin = 'round';
      ctx.lineWidth = 2 * Math.max(1, Math.round(style.borderWidth * map.k));
      ctx.strokeStyle = border.css;
      ctx.strokeText(word.text, 0, 0);
    }
    ctx.fillStyle = look === 'base' ? base.css : lit.css;
    ctx.fillText(word.text, 0, 0);
    ctx.restore();
  }
  ctx.restore();
}
