import { describe, expect, it } from 'vitest';
import {
  cutEditorStateKey,
  defaultCutEditorState,
  parseCutEditorRecord,
  serializeCutEditorState,
} from './cutEditorState';
import { DEFAULT_CAPTION_STYLE } from '@/editor/lib/captionStyle';

const rec = (fields: Record<string, unknown>) => JSON.stringify({ v: 2, removals: [], ...fields });

describe('parseCutEditorRecord rejects unusable records', () => {
  it.each([
    ['not JSON', '{"v":2,'],
    ['empty text', ''],
    ['version 1', JSON.stringify({ v: 1, removals: [] })],
    ['version as text', JSON.stringify({ v: '2', removals: [] })],
    ['removals not a list', JSON.stringify({ v: 2, removals: { startMs: 0, endMs: 1 } })],
    ['removals missing', JSON.stringify({ v: 2 })],
    ['a list instead of a record', '[2]'],
  ])('%s', (_name, text) => {
    expect(parseCutEditorRecord(text)).toBeNull();
  });
});

describe('parseCutEditorRecord checks every entry', () => {
  it.each([
    [
      'removals without both numbers are dropped',
      rec({ removals: [{ startMs: 1, endMs: 5 }, { startMs: '1', endMs: 5 }, { startMs: 3 }, null] }),
      { removals: [{ startMs: 1, endMs: 5 }] },
    ],
    [
      'keyframes need atMs and x; an unknown transition is left out',
      rec({ focusKeyframes: [{ atMs: 10, x: 0.2, transition: 'ease' }, { atMs: 20, x: 0.3, transition: 'linear' }, { atMs: 5 }] }),
      { focusKeyframes: [{ atMs: 10, x: 0.2, transition: 'ease' }, { atMs: 20, x: 0.3 }] },
    ],
    [
      'audio tracks need id and path and take defaults',
      rec({ audioTracks: [{ id: 't', path: '/a.mp3' }, { id: 't2' }, { id: 't3', path: '/b.mp3', volume: 0.2, fileDurationSec: 12 }] }),
      {
        audioTracks: [
          { id: 't', path: '/a.mp3', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0 },
          { id: 't3', path: '/b.mp3', volume: 0.2, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0, fileDurationSec: 12 },
        ],
      },
    ],
    [
      'position is clamped, a text position is 0, mirror only when literally true',
      rec({ playProgress: 1.7, mirrorHorizontal: 'true' }),
      { playProgress: 1, mirrorHorizontal: false },
    ],
    ['a text position falls back to 0', rec({ playProgress: '0.5', mirrorHorizontal: true }), { playProgress: 0, mirrorHorizontal: true }],
    [
      'image overlays: defaults, unknown effect is none, opacity clamped',
      rec({ imageOverlays: [{ id: 'img-1', filePath: '/i.png', effectIn: 'spin', opacity: 3 }, { filePath: '/j.png' }] }),
      {
        imageOverlays: [{
          id: 'img-1', filePath: '/i.png', x: 0, y: 0, width: 0.4, height: 0.4, startMs: 0, durationMs: 3000,
          effectIn: 'none', effectOut: 'none', zIndex: 0, opacity: 1,
        }],
      },
    ],
    [
      'clip overlays in pause mode get the default box whatever they store',
      rec({ videoOverlays: [{ id: 'vov-a', filePath: '/c.mp4', mode: 'pause', x: 0.9, width: 0.1, volume: -2 }, { id: 'x' }] }),
      {
        videoOverlays: [{
          id: 'vov-a', filePath: '/c.mp4', timelineStartMs: 0, durationMs: 3000, sourceOffsetMs: 0,
          x: 0.275, y: 0.4, width: 0.45, height: 0.3, opacity: 1, zIndex: 0, volume: 0, muteMain: false,
          effectIn: 'fade', effectOut: 'fade', effectDurMs: 400, mode: 'pause',
        }],
      },
    ],
  ])('%s', (_name, text, expected) => {
    const state = parseCutEditorRecord(text);
    expect(state).not.toBeNull();
    expect(state).toMatchObject(expected);
  });

  it('generates a clip id when none is stored', () => {
    const state = parseCutEditorRecord(rec({ videoOverlays: [{ filePath: '/c.mp4' }] }));
    expect(state!.videoOverlays[0].id).toMatch(/^vov-[0-9a-z]{7}$/);
  });

  it('takes style fields of the right type and defaults the others', () => {
    const state = parseCutEditorRecord(
      rec({ subtitleStyle: { fontSize: 80, fontColor: 12, verticalPosition: 'middle', animationEffect: 'zoom_in', boxEnabled: 'yes' } }),
    );
    expect(state!.subtitleStyle).toEqual({ ...DEFAULT_CAPTION_STYLE, fontSize: 80, animationEffect: 'zoom_in' });
  });
});

describe('serializeCutEditorState', () => {
  it('round-trips everything except the caption blocks, which stay in memory', () => {
    const state = {
      ...defaultCutEditorState(true),
      removals: [{ startMs: 100, endMs: 900 }],
      focusKeyframes: [{ atMs: 500, x: 0.8, transition: 'snap' as const }],
      subtitleCues: [{ startMs: 0, endMs: 500, text: 'hi' }],
      playProgress: 0.25,
    };
    const text = serializeCutEditorState(state);
    expect(JSON.parse(text)).not.toHaveProperty('subtitleCues');
    expect(parseCutEditorRecord(text)).toEqual({ ...state, subtitleCues: [] });
  });

  it('keys records by history id and row key', () => {
    expect(cutEditorStateKey('h1', '1000:5000:Intro')).toBe('brisklet:preview-state:h1:1000:5000:Intro');
  });
});
