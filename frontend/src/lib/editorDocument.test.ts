import { describe, expect, it } from 'vitest';
import { DEFAULT_CAPTION_STYLE } from '@/editor/lib/captionStyle';
import { defaultCutEditorState, type AudioTrack, type CaptionBlock, type ImageOverlay, type VideoOverlay } from './cutEditorState';
import { captionSourceKey, editorStateOf, openEditorDocument, reduceEditorDocument, stepOf, transcriptChanged, type EditorDocument, type EditorEdit, type StepKind } from './editorDocument';

const image: ImageOverlay = { id: 'img-1', filePath: '/a.png', x: 0.3, y: 0.4, width: 0.4, height: 0.2, startMs: 0, durationMs: 3000, effectIn: 'fade', effectOut: 'fade', zIndex: 0, opacity: 1 };
const clip: VideoOverlay = {
  id: 'vov-1', filePath: '/b.mp4', timelineStartMs: 0, durationMs: 2000, sourceOffsetMs: 0, x: 0.275, y: 0.4, width: 0.45, height: 0.25,
  opacity: 1, zIndex: 0, volume: 1, muteMain: false, effectIn: 'fade', effectOut: 'fade', effectDurMs: 400,
};
const track: AudioTrack = { id: 'tr-1', path: '/t.wav', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0 };

/** A 10-second range at 20 s with one of everything. */
function doc(extra: Partial<EditorDocument> = {}): EditorDocument {
  const state = {
    ...defaultCutEditorState(),
    removals: [{ startMs: 1000, endMs: 2000 }],
    focusKeyframes: [{ atMs: 5000, x: 0.2, transition: 'snap' as const }],
    subtitleCues: [{ startMs: 0, endMs: 800, text: 'hello' }],
    imageOverlays: [image],
    videoOverlays: [clip],
    audioTracks: [track],
  };
  return { ...openEditorDocument({ startMs: 20_000, endMs: 30_000, state, entryEffect: 'fade', exitEffect: 'none', revision: 'r1' }), ...extra };
}

describe('reduceEditorDocument', () => {
  // Each kind of edit: what it changes, and the step it is named by.
  const cases: [string, EditorEdit, (d: EditorDocument) => unknown, unknown, StepKind][] = [
    ['a new removal overlapping one is merged into it', { type: 'setRemovals', removals: [{ startMs: 1000, endMs: 2000 }, { startMs: 1500, endMs: 3000 }], step: 'addRemoval' }, (d) => d.removals, [{ startMs: 1000, endMs: 3000 }], 'addRemoval'],
    ['removals without a step name are "change removals"', { type: 'setRemovals', removals: [] }, (d) => d.removals, [], 'changeRemovals'],
    ['keyframes are kept sorted', { type: 'setKeyframes', keyframes: [{ atMs: 9000, x: 1 }, { atMs: 100, x: 0 }], step: 'moveKeyframe' }, (d) => d.focusKeyframes.map((k) => k.atMs), [100, 9000], 'moveKeyframe'],
    ['a dropped keyframe replaces one within 200 ms', { type: 'dropKeyframe', atMs: 5150, x: 0.9 }, (d) => d.focusKeyframes, [{ atMs: 5150, x: 0.9, transition: 'snap' }], 'addKeyframe'],
    ['a later start shifts removals and keyframes and clears the caption blocks', { type: 'setBounds', startMs: 21_000, endMs: 30_000, videoDurationMs: 60_000 }, (d) => [d.startMs, d.removals, d.focusKeyframes[0].atMs, d.subtitleCues], [21_000, [{ startMs: 0, endMs: 1000 }], 4000, []], 'changeRange'],
    ['caption blocks are sorted by start', { type: 'setCaptionBlocks', blocks: [{ startMs: 900, endMs: 1000, text: 'b' }, { startMs: 0, endMs: 800, text: 'a' }], step: 'moveCaption' }, (d) => d.subtitleCues.map((b) => b.text), ['a', 'b'], 'moveCaption'],
    ['a style patch keeps the other fields', { type: 'setCaptionStyle', patch: { fontSize: 80 } }, (d) => [d.subtitleStyle.fontSize, d.subtitleStyle.fontFamily], [80, DEFAULT_CAPTION_STYLE.fontFamily], 'captionStyle'],
    ['dragging the captions is "move captions"', { type: 'setCaptionStyle', patch: { positionMode: 'custom', customX: 0.5, customY: 0.2 } }, (d) => d.subtitleStyle.customY, 0.2, 'moveCaptions'],
    ['mirror', { type: 'setMirror', on: true }, (d) => d.mirrorHorizontal, true, 'mirror'],
    ['add image', { type: 'addImage', overlay: { ...image, id: 'img-2' } }, (d) => d.imageOverlays.map((o) => o.id), ['img-1', 'img-2'], 'addImage'],
    ['moving an image changes x and y', { type: 'updateImage', id: 'img-1', patch: { x: 0.1, y: 0.1, width: 0.4, height: 0.2 } }, (d) => d.imageOverlays[0].x, 0.1, 'moveImage'],
    ['resizing from a corner changes the size too', { type: 'updateImage', id: 'img-1', patch: { x: 0.2, y: 0.4, width: 0.5, height: 0.2 } }, (d) => d.imageOverlays[0].width, 0.5, 'resizeImage'],
    ['image on the timeline', { type: 'updateImage', id: 'img-1', patch: { startMs: 1000, durationMs: 3000 } }, (d) => d.imageOverlays[0].startMs, 1000, 'retimeImage'],
    ['image effect', { type: 'updateImage', id: 'img-1', patch: { effectOut: 'zoom_out' } }, (d) => d.imageOverlays[0].effectOut, 'zoom_out', 'imageEffect'],
    ['image opacity', { type: 'updateImage', id: 'img-1', patch: { opacity: 0.5 } }, (d) => d.imageOverlays[0].opacity, 0.5, 'imageOpacity'],
    ['remove image', { type: 'removeImage', id: 'img-1' }, (d) => d.imageOverlays, [], 'removeImage'],
    ['add clip', { type: 'addClip', clip: { ...clip, id: 'vov-2' } }, (d) => d.videoOverlays.length, 2, 'addClip'],
    ['clip stacking', { type: 'updateClip', id: 'vov-1', patch: { zIndex: 3 } }, (d) => d.videoOverlays[0].zIndex, 3, 'clipStacking'],
    ['clip volume', { type: 'updateClip', id: 'vov-1', patch: { volume: 0.2 } }, (d) => d.videoOverlays[0].volume, 0.2, 'clipVolume'],
    ['clip timing', { type: 'updateClip', id: 'vov-1', patch: { sourceOffsetMs: 500 } }, (d) => d.videoOverlays[0].sourceOffsetMs, 500, 'retimeClip'],
    ['remove clip', { type: 'removeClip', id: 'vov-1' }, (d) => d.videoOverlays, [], 'removeClip'],
    ['add track', { type: 'addTrack', track: { ...track, id: 'tr-2' } }, (d) => d.audioTracks.length, 2, 'addTrack'],
    ['track offset', { type: 'updateTrack', id: 'tr-1', patch: { timelineStartMs: 2000 } }, (d) => d.audioTracks[0].timelineStartMs, 2000, 'moveTrack'],
    ['track volume', { type: 'updateTrack', id: 'tr-1', patch: { volume: 0.9 } }, (d) => d.audioTracks[0].volume, 0.9, 'trackVolume'],
    ['remove track', { type: 'removeTrack', id: 'tr-1' }, (d) => d.audioTracks, [], 'removeTrack'],
    [
      'a batch applies every edit and takes its own name',
      { type: 'apply', step: 'changes', edits: [{ type: 'setRemovals', removals: [] }, { type: 'setKeyframes', keyframes: [] }, { type: 'setMirror', on: true }] },
      (d) => [d.removals, d.focusKeyframes, d.mirrorHorizontal],
      [[], [], true],
      'changes',
    ],
  ];

  it.each(cases)('%s', (_name, edit, read, expected, step) => {
    const before = doc();
    const after = reduceEditorDocument(before, edit);
    expect(read(after)).toEqual(expected);
    expect(stepOf(before, edit)).toBe(step);
    expect(before).toEqual(doc()); // the document before is left as it was
  });

  it.each<[string, EditorEdit]>([
    ['the same removals', { type: 'setRemovals', removals: [{ startMs: 1500, endMs: 2000 }, { startMs: 1000, endMs: 1500 }] }],
    ['the same style value', { type: 'setCaptionStyle', patch: { fontSize: DEFAULT_CAPTION_STYLE.fontSize } }],
    ['mirror already off', { type: 'setMirror', on: false }],
    ['a patch of an item that is gone', { type: 'updateImage', id: 'img-9', patch: { x: 0 } }],
    ['a patch with the values it has', { type: 'updateClip', id: 'vov-1', patch: { x: clip.x, y: clip.y } }],
    ['removing an item that is gone', { type: 'removeTrack', id: 'tr-9' }],
    ['bounds that the range bar keeps as they are', { type: 'setBounds', startMs: 20_000, endMs: 30_000, videoDurationMs: null }],
  ])('changes nothing (the same document) for %s', (_name, edit) => {
    const before = doc();
    expect(reduceEditorDocument(before, edit)).toBe(before);
  });
});

describe('caption blocks fetched for a key', () => {
  it('are taken only while the document still has that range, those removals and that grouping', () => {
    const d = doc();
    const key = captionSourceKey(d);
    const blocks = [{ startMs: 0, endMs: 500, text: 'new' }];
    const loaded = reduceEditorDocument(d, { type: 'cuesLoaded', forKey: key, blocks, revision: 'r1' });
    expect(loaded.subtitleCues).toEqual(blocks);
    expect(loaded.cuesFor).toBe(key);

    const moved = reduceEditorDocument(d, { type: 'setRemovals', removals: [] });
    expect(captionSourceKey(moved)).not.toBe(moved.cuesFor); // to be fetched again
    expect(reduceEditorDocument(moved, { type: 'cuesLoaded', forKey: key, blocks, revision: 'r1' })).toBe(moved); // a late reply for the old removals
    const regrouped = reduceEditorDocument(d, { type: 'setCaptionStyle', patch: { wordsPerCue: 3 } });
    expect(captionSourceKey(regrouped)).not.toBe(regrouped.cuesFor);
  });

  it('stored with the state count as fitting it on opening; none stored means fetch', () => {
    expect(doc().cuesFor).toBe(captionSourceKey(doc()));
    const empty = openEditorDocument({ startMs: 0, endMs: 4000, state: defaultCutEditorState(), entryEffect: 'none', exitEffect: 'none', revision: 'r1' });
    expect(empty.cuesFor).toBe('');
  });

  it('after a transcript edit, untouched blocks are fetched again while edited ones stay with a notice until rebuilt', () => {
    const blocks = [{ startMs: 0, endMs: 800, text: 'Brisk let' }];
    const open = (edited: boolean, builtFrom: string, now: string) =>
      openEditorDocument({
        startMs: 0, endMs: 4000, entryEffect: 'none', exitEffect: 'none', revision: now,
        state: { ...defaultCutEditorState(), subtitleCues: blocks, subtitleCuesRevision: builtFrom, subtitleCuesEdited: edited },
      });
    const cases: [string, boolean, string, string, CaptionBlock[], boolean][] = [
      ['same transcript, untouched', false, 'r1', 'r1', blocks, false],
      ['same transcript, edited', true, 'r1', 'r1', blocks, false],
      ['transcript changed, untouched: fetched again', false, 'r1', 'r2', [], false],
      ['transcript changed, edited: kept with the notice', true, 'r1', 'r2', blocks, true],
    ];
    for (const [name, edited, builtFrom, now, shown, notice] of cases) {
      const d = open(edited, builtFrom, now);
      expect(d.subtitleCues, name).toEqual(shown);
      expect(d.cuesFor === '', name).toBe(shown.length === 0);
      expect(transcriptChanged(d, now), name).toBe(notice);
    }

    const kept = open(true, 'r1', 'r2');
    const rebuilt = reduceEditorDocument(kept, { type: 'rebuildCaptions' });
    expect([rebuilt.subtitleCues, rebuilt.cuesFor, rebuilt.cuesEdited]).toEqual([[], '', false]);
    const fresh = reduceEditorDocument(rebuilt, { type: 'cuesLoaded', forKey: captionSourceKey(rebuilt), blocks: [{ startMs: 0, endMs: 800, text: 'Brisklet' }], revision: 'r2' });
    expect(transcriptChanged(fresh, 'r2')).toBe(false);
    // A hand edit marks the blocks as the user's; the state handed back says so.
    const touched = reduceEditorDocument(fresh, { type: 'setCaptionBlocks', blocks: [{ startMs: 0, endMs: 900, text: 'Brisklet' }] });
    expect(editorStateOf(touched, 0)).toMatchObject({ subtitleCuesEdited: true, subtitleCuesRevision: 'r2' });
  });
});

describe('opening and the stored state', () => {
  it('merges stored removals, sorts keyframes and gives them back with the position', () => {
    const state = {
      ...defaultCutEditorState(true),
      removals: [{ startMs: 300, endMs: 600 }, { startMs: 100, endMs: 400 }],
      focusKeyframes: [{ atMs: 900, x: 0.1 }, { atMs: 50, x: 0.9 }],
    };
    const d = openEditorDocument({ startMs: 0, endMs: 4000, state, entryEffect: 'zoom_in', exitEffect: 'none', revision: 'r1' });
    const back = editorStateOf(d, 0.25);
    expect(back.removals).toEqual([{ startMs: 100, endMs: 600 }]);
    expect(back.focusKeyframes.map((k) => k.atMs)).toEqual([50, 900]);
    expect(back.playProgress).toBe(0.25);
    expect(back.mirrorHorizontal).toBe(true);
    expect(d.entryEffect).toBe('zoom_in');
  });

  it('a probed track length is learned without changing anything else', () => {
    const d = doc();
    const next = reduceEditorDocument(d, { type: 'trackProbed', id: 'tr-1', fileDurationSec: 12 });
    expect(next.audioTracks[0].fileDurationSec).toBe(12);
    expect(next.imageOverlays).toBe(d.imageOverlays);
  });
});
