// Draws one caption block on the preview canvas the way the render burns it in.
import type { CaptionStyle } from './lib/captionStyle';
import { captionLayout, captionLines, parseCaptionColor, type Box } from './lib/captions';

export interface DrawBlockOptions {
  opacity: number;
  zoom?: number;
  slide?: number;
  /** Horizontal shift in pixels (hand-off slide). */
  shiftX?: number;
}

export function drawCaptionBlock(
  ctx: CanvasRenderingContext2D, text: string, style: CaptionStyle, boxHeight: number, crop: Box, o: DrawBlockOptions,
): void {
  const lines = captionLines(text, style.uppercase);
  if (lines.length === 0 || o.opacity <= 0) return;
  const layout = captionLayout(style, boxHeight, crop, lines.length, { zoom: o.zoom, slide: o.slide });
  const k = boxHeight / 1920;
  const cx = layout.centerX + (o.shiftX ?? 0);
  const family = `${style.fontFamily ? JSON.stringify(style.fontFamily) + ', ' : ''}Impact, sans-serif`;
  ctx.save();
  ctx.font = `${style.fontBold ? 'bold ' : ''}${layout.fontSize}px ${family}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  const top = layout.centerY - layout.blockHeight / 2;
  if (style.boxEnabled) {
    const box = parseCaptionColor(style.boxColor, 'rgb(0, 0, 0)', 0.6);
    const width = Math.max(...lines.map((l) => ctx.measureText(l).width));
    const pad = layout.boxPadding;
    ctx.globalAlpha = box.alpha * o.opacity;
    ctx.fillStyle = box.css;
    ctx.fillRect(cx - width / 2 - pad, top - pad, width + 2 * pad, layout.blockHeight + 2 * pad);
  }
  const fill = parseCaptionColor(style.fontColor, 'rgb(255, 255, 255)');
  const border = parseCaptionColor(style.borderColor, 'rgb(0, 0, 0)');
  const shadow = style.shadowColor ? parseCaptionColor(style.shadowColor, 'rgb(0, 0, 0)') : null;
  lines.forEach((line, i) => {
    const y = top + layout.lineHeight * (i + 0.5);
    ctx.globalAlpha = o.opacity;
    if (style.borderWidth > 0) {
      ctx.lineJoin = 'round';
      ctx.lineWidth = 2 * Math.max(1, Math.round(style.borderWidth * k));
      ctx.strokeStyle = border.css;
      ctx.strokeText(line, cx, y);
    }
    if (shadow) {
      ctx.shadowColor = shadow.css.replace('rgb(', 'rgba(').replace(')', ', 0.8)');
      ctx.shadowOffsetX = Math.round(style.shadowX * k);
      ctx.shadowOffsetY = Math.round(style.shadowY * k);
      ctx.shadowBlur = 3;
    }
    ctx.fillStyle = fill.css;
    ctx.globalAlpha = o.opacity * fill.alpha;
    ctx.fillText(line, cx, y);
    ctx.shadowColor = 'transparent';
  });
  ctx.restore();
}
