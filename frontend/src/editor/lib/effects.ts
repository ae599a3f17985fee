// Preview of the transcription's entry and exit effects on the video element.

/** Ease-in-out cubic, p clamped to 0..1. */
export function easeInOutCubic(p: number): number {
  const x = Math.min(1, Math.max(0, p));
  return x < 0.5 ? 4 * x * x * x : 1 - Math.pow(-2 * x + 2, 3) / 2;
}

/** Effect length in seconds for a range of `d` seconds. */
export function effectLength(d: number): number {
  if (d <= 0) return 0.05;
  if (d >= 4) return 2;
  return Math.max(0.05, d / 2);
}

export interface EffectVisuals {
  opacity: number;
  scale: number;
  brightness: number;
  /** Opacity of the vignette layer; 0 hides it. */
  vignette: number;
}

/** Visuals at `t` seconds into a range of `d` seconds. */
export function effectVisuals(t: number, d: number, entry: string, exit: string): EffectVisuals {
  const m = effectLength(d);
  const flash = Math.min(0.35, m);
  let opacity = 1;
  if (entry === 'fade' && t < m) opacity *= easeInOutCubic(t / m);
  if (exit === 'fade' && t > d - m) opacity *= 1 - easeInOutCubic((t - (d - m)) / m);
  let scale = 1;
  if (entry === 'zoom_in') scale = t < m ? 1 + 0.1 * easeInOutCubic(t / m) : 1.1;
  let brightness = 1;
  if (entry === 'flash' && t >= 0 && t < flash) brightness = 1 + 0.45 * Math.sin((Math.PI * t) / flash);
  if (exit === 'flash' && t > d - flash && t <= d) brightness = 1 + 0.45 * Math.sin((Math.PI * (t - (d - flash))) / flash);
  let vignette = 0;
  if (exit === 'vignette_end' && t >= d - m) vignette = easeInOutCubic((t - (d - m)) / m);
  return { opacity, scale, brightness, vignette };
}

/** CSS for the video element; the mirror flag adds a horizontal flip. */
export function effectStyle(v: EffectVisuals, mirrored: boolean): { opacity: string; transform: string; filter: string } {
  return {
    opacity: String(v.opacity),
    transform: `scale(${mirrored ? -v.scale : v.scale}, ${v.scale})`,
    filter: v.brightness === 1 ? 'none' : `brightness(${v.brightness})`,
  };
}
