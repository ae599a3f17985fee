import { describe, expect, it } from 'vitest';
import { defaultCutEditorState } from './cutEditorState';
import { captionSourceKey, openEditorDocument, reduceEditorDocument, stepOf, type EditorAction, type EditorDocument, type EditorEdit, type StepKind } from './editorDocument';
import { HISTORY_LIMIT, historyKey, historyReducer, isTextEntry, nextSteps, startHistory, type History, type HistoryAction } from './undoHistory';

const reduce = historyReducer<EditorDocument, EditorAction, StepKind>({
  reduce: reduceEditorDocument,
  label: (before, a) => stepOf(before, a as EditorEdit),
});

const opening = () => openEditorDocument({ startMs: 0, endMs: 10_000, state: defaultCutEditorState(), entryEffect: 'none', exitEffect: 'none', revision: 'r1' });
const run = (actions: HistoryAction<EditorAction>[], h: History<EditorDocument, StepKind> = startHistory(opening())) => actions.reduce(reduce, h);
const record = (action: EditorEdit, coalesce?: string): HistoryAction<EditorAction> => ({ type: 'record', action, coalesce });
const addRemoval = (startMs: number): HistoryAction<EditorAction> =>
  record({ type: 'setRemovals', removals: [{ startMs, endMs: startMs + 100 }], step: 'addRemoval' });
const moveImage = (x: number) => record({ type: 'updateImage', id: 'img-1', patch: { x } }, 'image:img-1:x');
const withImage = () =>
  run([
    record({
      type: 'addImage',
      overlay: { id: 'img-1', filePath: '/a.png', x: 0, y: 0, width: 0.4, height: 0.2, startMs: 0, durationMs: 3000, effectIn: 'fade', effectOut: 'fade', zIndex: 0, opacity: 1 },
    }),
  ]);

describe('undo history', () => {
  it('undoes and redoes each step, naming the step each would take', () => {
    let h = run([addRemoval(1000), record({ type: 'dropKeyframe', atMs: 500, x: 0.1 }), record({ type: 'setMirror', on: true })]);
    expect(nextSteps(h)).toEqual({ undo: 'mirror', redo: null });
    h = run([{ type: 'undo' }, { type: 'undo' }], h);
    expect(h.present.mirrorHorizontal).toBe(false);
    expect(h.present.focusKeyframes).toEqual([]);
    expect(h.present.removals).toHaveLength(1);
    expect(nextSteps(h)).toEqual({ undo: 'addRemoval', redo: 'addKeyframe' });
    h = run([{ type: 'redo' }], h);
    expect(h.present.focusKeyframes).toHaveLength(1);
    expect(nextSteps(h)).toEqual({ undo: 'addKeyframe', redo: 'mirror' });
  });

  it('undo past the first step and redo past the last change nothing', () => {
    const start = startHistory<EditorDocument, StepKind>(opening());
    expect(reduce(start, { type: 'undo' })).toBe(start);
    const h = run([addRemoval(1000), { type: 'undo' }, { type: 'undo' }, { type: 'undo' }]);
    expect(h.present.removals).toEqual([]);
    expect(nextSteps(h)).toEqual({ undo: null, redo: 'addRemoval' });
    const back = run([{ type: 'redo' }, { type: 'redo' }], h);
    expect(back.present.removals).toHaveLength(1);
    expect(nextSteps(back)).toEqual({ undo: 'addRemoval', redo: null });
  });

  it('a new edit after an undo drops the redo branch', () => {
    const h = run([addRemoval(1000), addRemoval(3000), { type: 'undo' }, record({ type: 'setMirror', on: true })]);
    expect(nextSteps(h)).toEqual({ undo: 'mirror', redo: null });
    expect(run([{ type: 'redo' }], h)).toBe(h);
    expect(run([{ type: 'undo' }, { type: 'undo' }], h).present.removals).toEqual([]);
  });

  it('a drag is one step from press to release, and the next drag another', () => {
    let h = withImage();
    h = run([moveImage(0.1), moveImage(0.2), moveImage(0.3), { type: 'seal' }, moveImage(0.5), moveImage(0.6), { type: 'seal' }], h);
    expect(h.past.map((s) => s.label)).toEqual(['addImage', 'moveImage', 'moveImage']);
    h = run([{ type: 'undo' }], h);
    expect(h.present.imageOverlays[0].x).toBe(0.3);
    h = run([{ type: 'undo' }], h);
    expect(h.present.imageOverlays[0].x).toBe(0);
  });

  it('an edit of other fields, or an undo, ends the open step', () => {
    let h = run([moveImage(0.1), record({ type: 'updateImage', id: 'img-1', patch: { opacity: 0.5 } }, 'image:img-1:opacity'), moveImage(0.2)], withImage());
    expect(h.past.map((s) => s.label)).toEqual(['addImage', 'moveImage', 'imageOpacity', 'moveImage']);
    h = run([moveImage(0.3), { type: 'undo' }, moveImage(0.4)], withImage());
    expect(h.past.map((s) => s.label)).toEqual(['addImage', 'moveImage']);
    expect(run([{ type: 'undo' }], h).present.imageOverlays[0].x).toBe(0);
  });

  it('an edit that changes nothing is no step', () => {
    const h = run([addRemoval(1000)]);
    expect(run([addRemoval(1000), record({ type: 'setMirror', on: false })], h)).toBe(h);
  });

  it('a batch of edits is undone in one step', () => {
    const batch: EditorEdit = {
      type: 'apply',
      step: 'changes',
      edits: [
        { type: 'setRemovals', removals: [{ startMs: 0, endMs: 500 }, { startMs: 4000, endMs: 4500 }] },
        { type: 'setKeyframes', keyframes: [{ atMs: 1000, x: 0.2 }] },
      ],
    };
    let h = run([addRemoval(8000), record(batch)]);
    expect(h.present.removals).toHaveLength(2);
    h = run([{ type: 'undo' }], h);
    expect(h.present.removals).toEqual([{ startMs: 8000, endMs: 8100 }]);
    expect(h.present.focusKeyframes).toEqual([]);
  });

  it(`keeps the last ${HISTORY_LIMIT} steps`, () => {
    const edits = Array.from({ length: HISTORY_LIMIT + 20 }, (_, i) => addRemoval(i * 20));
    let h = run(edits);
    expect(h.past).toHaveLength(HISTORY_LIMIT);
    h = run(Array.from({ length: HISTORY_LIMIT + 5 }, () => ({ type: 'undo' as const })), h);
    expect(h.present.removals).toEqual([{ startMs: 19 * 20, endMs: 19 * 20 + 100 }]);
    expect(HISTORY_LIMIT).toBeGreaterThanOrEqual(200);
  });

  it('fetched captions change the present only; a probed length every snapshot', () => {
    let h = run([addRemoval(1000), addRemoval(3000), { type: 'undo' }]);
    const forKey = captionSourceKey(h.present);
    h = run([{ type: 'learn', action: { type: 'cuesLoaded', forKey, blocks: [{ startMs: 0, endMs: 900, text: 'hi' }], revision: 'r1' } }], h);
    expect(h.present.subtitleCues).toHaveLength(1);
    expect(nextSteps(h)).toEqual({ undo: 'addRemoval', redo: 'addRemoval' });

    const track = { id: 'tr-1', path: '/t.wav', volume: 0.5, fileOffsetMs: 0, timelineStartMs: 0, durationMs: 0 };
    h = run([record({ type: 'addTrack', track }), record({ type: 'updateTrack', id: 'tr-1', patch: { volume: 1 } }), { type: 'learnEverywhere', action: { type: 'trackProbed', id: 'tr-1', fileDurationSec: 10 } }, { type: 'undo' }]);
    expect(h.present.audioTracks[0]).toMatchObject({ volume: 0.5, fileDurationSec: 10 });
    expect(run([{ type: 'redo' }], h).present.audioTracks[0]).toMatchObject({ volume: 1, fileDurationSec: 10 });
  });
});

describe('history keys', () => {
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }> = {}) =>
    historyKey({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });
  it.each([
    ['Ctrl+Z', key('z', { ctrlKey: true }), 'undo'],
    ['Cmd+Z', key('z', { metaKey: true }), 'undo'],
    ['Ctrl+Shift+Z', key('Z', { ctrlKey: true, shiftKey: true }), 'redo'],
    ['Cmd+Shift+Z', key('Z', { metaKey: true, shiftKey: true }), 'redo'],
    ['Ctrl+Y', key('y', { ctrlKey: true }), 'redo'],
    ['Z alone', key('z'), null],
    ['Ctrl+Alt+Z', key('z', { ctrlKey: true, altKey: true }), null],
    ['Ctrl+Shift+Y', key('Y', { ctrlKey: true, shiftKey: true }), null],
    ['Ctrl+X', key('x', { ctrlKey: true }), null],
  ])('%s', (_name, got, expected) => expect(got).toBe(expected));

  it.each([
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'number' }, true],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'DIV', isContentEditable: true }, true],
    [{ tagName: 'INPUT', type: 'range' }, false],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'BUTTON' }, false],
    [null, false],
  ])('text entry %j: %s', (el, expected) => expect(isTextEntry(el)).toBe(expected));
});
