import { describe, expect, it } from 'vitest';
import { imageAspect, newAudioTrack, newImageOverlay, newVideoOverlay, tracksToProbe, trackIdsKey } from './addRules';
import { clipEffectMs, imageEffectMs, overlayVisual } from './effects';
import { moveRect, resizeRect } from './geometry';
import { audioTrackBlock, dragAudioTrack, dragSpan } from './lanes';
import { planAudioStart } from './audioPlan';
import { needsReseek, clipFileTimeSec } from './clipSync';
import { applyClipField } from './clipFields';
import { outputDurationMs, rangeToOutputMs } from './timeline';
import { audioTracksForRender, videoOverlaysForRender } from './render';
import type { OverlayEffect, VideoOverlay } from './types';

describe('adding media', () => {
  it.each([
    ['square 1080x1080', 1080, 1080, 0.225],
    ['twice as wide as high', 2000, 1000, 0.1125],
    ['tall portrait is capped at 0.9', 100, 1000, 0.9],
    ['image that failed to load is square', 0, 0, 0.225],
  ])('image %s gets height %s', (_name, w, h, height) => {
    const o = newImageOverlay('/m/logo.png', imageAspect(w, h), 2);
    expect(o.width).toBe(0.4);
    expect(o.height).toBeCloseTo(height, 10);
    expect(o.x).toBeCloseTo(0.3, 10);
    expect(o.y).toBeCloseTo(0.5 - height / 2, 10);
    expect(o).toMatchObject({ startMs: 0, durationMs: 3000, effectIn: 'fade', effectOut: 'fade', zIndex: 2, opacity: 1 });
    expect(o.id).toMatch(/^img-[0-9a-z]+-[0-9a-z]{5}$/);
  });

  it.each([
    [2, 2000],
    [10, 3000],
    [2.9996, 2999],
  ])('a %s s clip lasts %s ms', (sec, ms) => {
    const c = newVideoOverlay('/m/broll.mp4', sec, 1)!;
    expect(c.durationMs).toBe(ms);
    expect(c).toMatchObject({ timelineStartMs: 0, sourceOffsetMs: 0, width: 0.45, volume: 1, muteMain: false, zIndex: 1, effectDurMs: 400 });
    expect(c.height).toBeCloseTo(0.253125, 10);
    expect(c.x + c.width / 2).toBeCloseTo(0.5, 10);
    expect(c.id).toMatch(/^vov-/);
  });

  it.each([0, -1, NaN, 0.0001])('a clip probed at %s s is refused', (sec) => {
    expect(newVideoOverlay('/m/bad.mp4', sec, 0)).toBeNull();
  });

  it('adds tracks at half volume, keeping only a probed length, and probes the unknown ones', () => {
    const known = newAudioTrack('/m/song.mp3', 12.5);
    const unknown = newAudioTrack('/m/other.wav', 0);
    expect(known).toMatchObject({ volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0, fileDurationSec: 12.5 });
    expect(unknown.fileDurationSec).toBeUndefined();
    const blank = { ...unknown, id: 'tr-x', path: ' ' };
    expect(tracksToProbe([known, unknown, blank]).map((t) => t.id)).toEqual([unknown.id]);
    expect(trackIdsKey([known, unknown])).toBe(trackIdsKey([{ ...unknown, volume: 1 }, known]));
  });
});

describe('overlay effects', () => {
  it('uses the shorter of the effect length and a third of the span', () => {
    expect(imageEffectMs(3000)).toBe(400);
    expect(imageEffectMs(600)).toBe(200);
    expect(clipEffectMs(0, 6000)).toBe(400);
    expect(clipEffectMs(3000, 6000)).toBe(2000);
  });

  // span 3000 ms, effect 400 ms, own opacity 0.5
  const at = (e: OverlayEffect, elapsed: number, entry = true) =>
    overlayVisual(entry ? e : 'none', entry ? 'none' : e, elapsed, 3000, 400, 0.5);
  it.each<[string, OverlayEffect, number, boolean, { opacity: number; scale: number; shiftX: number; shiftY: number }]>([
    ['fade half way in', 'fade', 200, true, { opacity: 0.25, scale: 1, shiftX: 0, shiftY: 0 }],
    ['fade half way out', 'fade', 2800, false, { opacity: 0.25, scale: 1, shiftX: 0, shiftY: 0 }],
    ['zoom_in entry', 'zoom_in', 100, true, { opacity: 0.125, scale: 0.55, shiftX: 0, shiftY: 0 }],
    ['zoom_in exit only fades', 'zoom_in', 2900, false, { opacity: 0.125, scale: 1, shiftX: 0, shiftY: 0 }],
    ['zoom_out entry', 'zoom_out', 200, true, { opacity: 0.25, scale: 1.3, shiftX: 0, shiftY: 0 }],
    ['scale_fade exit', 'scale_fade', 2900, false, { opacity: 0.125, scale: 0.7, shiftX: 0, shiftY: 0 }],
    ['slide_left entry', 'slide_left', 100, true, { opacity: 0.5, scale: 1, shiftX: -0.75, shiftY: 0 }],
    ['slide_right exit', 'slide_right', 2900, false, { opacity: 0.5, scale: 1, shiftX: 0.75, shiftY: 0 }],
    ['slide_top entry', 'slide_top', 300, true, { opacity: 0.5, scale: 1, shiftX: 0, shiftY: -0.25 }],
    ['slide_bottom exit', 'slide_bottom', 2700, false, { opacity: 0.5, scale: 1, shiftX: 0, shiftY: 0.25 }],
    ['middle of the span is plain', 'fade', 1500, true, { opacity: 0.5, scale: 1, shiftX: 0, shiftY: 0 }],
  ])('%s', (_n, effect, elapsed, entry, want) => {
    const v = at(effect, elapsed, entry);
    expect(v.opacity).toBeCloseTo(want.opacity, 10);
    expect(v.scale).toBeCloseTo(want.scale, 10);
    expect(v.shiftX).toBeCloseTo(want.shiftX, 10);
    expect(v.shiftY).toBeCloseTo(want.shiftY, 10);
  });
});

describe('placing overlays in the crop window', () => {
  const r = { x: 0.3, y: 0.4, width: 0.4, height: 0.2 };
  it.each([
    ['move stays inside on the right', () => moveRect(r, 0.5, 0), { x: 0.6, y: 0.4, width: 0.4, height: 0.2 }],
    ['move stays inside at the top', () => moveRect(r, 0, -1), { x: 0.3, y: 0, width: 0.4, height: 0.2 }],
    ['east edge grows up to the border', () => resizeRect(r, 'e', 0.9, 0), { x: 0.3, y: 0.4, width: 0.7, height: 0.2 }],
    ['west edge keeps the right side and 0.05', () => resizeRect(r, 'w', 0.9, 0), { x: 0.65, y: 0.4, width: 0.05, height: 0.2 }],
    ['north-west corner stops at the window', () => resizeRect(r, 'nw', -1, -1), { x: 0, y: 0, width: 0.7, height: 0.6 }],
    ['south edge keeps 0.05', () => resizeRect(r, 's', 0, -0.5), { x: 0.3, y: 0.4, width: 0.4, height: 0.05 }],
    ['north edge ignores horizontal travel', () => resizeRect(r, 'n', 0.3, 0.1), { x: 0.3, y: 0.5, width: 0.4, height: 0.1 }],
  ])('%s', (_n, run, want) => {
    const got = run();
    for (const k of ['x', 'y', 'width', 'height'] as const) expect(got[k]).toBeCloseTo(want[k], 10);
  });
});

describe('lane drags', () => {
  // lane 10 s, block 2..5 s
  const span = { startMs: 2000, durationMs: 3000 };
  it.each([
    ['move right stops at the lane end', 'move', 9000, { startMs: 7000, durationMs: 3000 }],
    ['move left stops at 0', 'move', -5000, { startMs: 0, durationMs: 3000 }],
    ['left handle keeps the end', 'start', 1000, { startMs: 3000, durationMs: 2000 }],
    ['left handle leaves 100 ms', 'start', 5000, { startMs: 4900, durationMs: 100 }],
    ['right handle stops at the lane end', 'end', 9000, { startMs: 2000, durationMs: 8000 }],
    ['right handle leaves 100 ms', 'end', -9000, { startMs: 2000, durationMs: 100 }],
  ] as const)('%s', (_n, mode, delta, want) => {
    expect(dragSpan(span, mode, delta, 10_000)).toEqual(want);
  });

  it('audio blocks: length falls back to the file, then the cut; loops when longer than the file', () => {
    expect(audioTrackBlock({ timelineStartMs: 1000, durationMs: 0, fileDurationSec: 4 }, 10_000)).toEqual({ startMs: 1000, lengthMs: 4000, loops: false });
    expect(audioTrackBlock({ timelineStartMs: 1000, durationMs: 0 }, 10_000)).toEqual({ startMs: 1000, lengthMs: 9000, loops: false });
    expect(audioTrackBlock({ timelineStartMs: 8000, durationMs: 6000, fileDurationSec: 4 }, 10_000)).toEqual({ startMs: 8000, lengthMs: 2000, loops: true });
    expect(dragAudioTrack({ timelineStartMs: 500, durationMs: 0 }, 'move', -900, 10_000)).toEqual({ timelineStartMs: 0, durationMs: 0 });
    expect(dragAudioTrack({ timelineStartMs: 0, durationMs: 0, fileDurationSec: 4 }, 'end', 500, 10_000)).toEqual({ timelineStartMs: 0, durationMs: 4500 });
    expect(dragAudioTrack({ timelineStartMs: 0, durationMs: 3000 }, 'end', -2500, 10_000)).toEqual({ timelineStartMs: 0, durationMs: 1000 });
    // A 3-minute track on a 10 s cut: its edge at the cut's end moves left at once.
    expect(dragAudioTrack({ timelineStartMs: 2000, durationMs: 180_000 }, 'end', -1000, 10_000)).toEqual({ timelineStartMs: 2000, durationMs: 7000 });
  });
});

describe('audio preview start', () => {
  // file 4 s long
  const base = { fileOffsetMs: 1000, timelineStartMs: 2000, durationMs: 0, fileDurationSec: 4 };
  it.each([
    ['before the track: waits, then plays from the offset', base, 500, { kind: 'later', delayMs: 1500, fileSec: 1, stopAfterMs: null }],
    ['inside: offset plus elapsed', base, 3000, { kind: 'now', fileSec: 2, stopAfterMs: null }],
    ['past the file end: wraps (loops)', base, 9500, { kind: 'now', fileSec: 0.5, stopAfterMs: null }],
    ['unknown length: no wrap', { ...base, fileDurationSec: undefined }, 9500, { kind: 'now', fileSec: 8.5, stopAfterMs: null }],
    ['own length: stops at its block end', { ...base, durationMs: 3000 }, 3000, { kind: 'now', fileSec: 2, stopAfterMs: 2000 }],
    ['own length already over', { ...base, durationMs: 3000 }, 5000, { kind: 'ended' }],
  ] as const)('%s', (_n, track, pos, want) => {
    const got = planAudioStart(track, pos, 20_000);
    expect(got).toEqual(want);
  });
});

describe('clip overlays', () => {
  it('follows the cut with a quarter-second tolerance', () => {
    const clip = { sourceOffsetMs: 500, timelineStartMs: 1000 };
    expect(clipFileTimeSec(clip, 3000)).toBe(2.5);
    expect(needsReseek(2.7, 2.5)).toBe(false);
    expect(needsReseek(2.76, 2.5)).toBe(true);
    expect(needsReseek(NaN, 2.5)).toBe(true);
  });

  const clip: VideoOverlay = {
    id: 'vov-1', filePath: '/m/c.mp4', timelineStartMs: 1000, durationMs: 2000, sourceOffsetMs: 0,
    x: 0.2, y: 0.2, width: 0.45, height: 0.25, opacity: 1, zIndex: 0, volume: 1, muteMain: false,
    effectIn: 'fade', effectOut: 'fade', effectDurMs: 400, fileDurationSec: 5,
  };
  // range 10 s, clip file 5 s
  it.each([
    ['start in the cut up to range − duration', 'timelineStartMs', 9500, { timelineStartMs: 8000 }],
    ['start in the file up to file − duration', 'sourceOffsetMs', 4000, { sourceOffsetMs: 3000 }],
    ['duration up to the file', 'durationMs', 9000, { durationMs: 5000 }],
    ['duration at least 100', 'durationMs', 10, { durationMs: 100 }],
    ['width in percent at least 5', 'widthPercent', 1, { width: 0.05 }],
    ['x in percent', 'xPercent', 130, { x: 1 }],
    ['z-index up to 99', 'zIndex', 250, { zIndex: 99 }],
    ['effect length 50..2000', 'effectDurMs', 10, { effectDurMs: 50 }],
    ['volume 0..1', 'volume', 1.5, { volume: 1 }],
  ] as const)('%s', (_n, field, typed, want) => {
    expect(applyClipField(clip, field, typed, 10_000)).toMatchObject(want);
  });
  it('caps the duration at four times the range when the file is long', () => {
    expect(applyClipField({ ...clip, fileDurationSec: 600 }, 'durationMs', 90_000, 10_000).durationMs).toBe(40_000);
    expect(applyClipField(clip, 'durationMs', NaN, 10_000)).toBe(clip);
  });
});

describe('output timeline and render entries', () => {
  const removals = [{ startMs: 1000, endMs: 2000 }, { startMs: 5000, endMs: 6000 }];
  it('maps range positions past removals', () => {
    expect(outputDurationMs(10_000, removals)).toBe(8000);
    expect(rangeToOutputMs(500, removals)).toBe(500);
    expect(rangeToOutputMs(1500, removals)).toBe(1000);
    expect(rangeToOutputMs(7000, removals)).toBe(5000);
  });
  it('renders only tracks with a path, without interface-only fields', () => {
    const t = { id: 'tr-1', path: '/m/a.wav', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0, fileDurationSec: 3 };
    expect(audioTracksForRender([t, { ...t, id: 'tr-2', path: '' }])).toEqual([
      { id: 'tr-1', path: '/m/a.wav', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0 },
    ]);
  });
});

describe('clip and track times handed to the render', () => {
  const removals = [{ startMs: 1000, endMs: 2000 }];
  const clip = (timelineStartMs: number, durationMs: number) => ({
    id: 'vov-1', filePath: '/m/c.mp4', timelineStartMs, durationMs, sourceOffsetMs: 0, x: 0, y: 0, width: 0.5, height: 0.5,
    opacity: 1, zIndex: 0, volume: 1, muteMain: false, effectIn: 'fade' as const, effectOut: 'fade' as const, effectDurMs: 400,
  });
  it.each([
    ['before the removal', 0, 500, { timelineStartMs: 0, durationMs: 500 }],
    ['after the removal moves earlier', 3000, 1000, { timelineStartMs: 2000, durationMs: 1000 }],
    ['spanning the removal loses the removed part', 500, 2000, { timelineStartMs: 500, durationMs: 1000 }],
  ])('clip %s', (_n, start, dur, want) => {
    expect(videoOverlaysForRender([clip(start, dur)], removals)[0]).toMatchObject(want);
  });
  it('leaves out a clip wholly inside a removal and moves tracks to output time', () => {
    expect(videoOverlaysForRender([clip(1200, 500)], removals)).toEqual([]);
    const t = { id: 'tr-1', path: '/m/a.wav', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 3000, durationMs: 2000 };
    expect(audioTracksForRender([t], removals)[0]).toMatchObject({ timelineStartMs: 2000, durationMs: 2000 });
  });
});
