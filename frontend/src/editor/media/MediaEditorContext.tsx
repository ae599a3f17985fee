// Shared state of the editor's images, clips and audio tracks: the three lists (owned by the
// editor's document), the selection, the add actions and the edits every piece below makes.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { ProbeAudioDuration, SelectBackgroundAudio, SelectClipFile, SelectImageFile, withToken, type BrowseKind } from '@/bridge';
import { usePickPath } from '@/components/PathPrompt';
import { useT } from '@/stores/LocaleProvider';
import { errorText } from '@/lib/errors';
import type { EditorEdit, EditorFact, StepKind } from '@/lib/editorDocument';
import { imageAspect, newAudioTrack, newImageOverlay, newVideoOverlay, tracksToProbe } from './addRules';
import { outputDurationMs, rangeToOutputMs } from './timeline';
import type { AudioTrack, ImageOverlay, MediaLists, MediaSelection, Removal, VideoOverlay } from './types';

// A file's length in seconds; 0 when it cannot be read (the add rules treat 0 as unknown).
const probeSeconds = (path: string) => ProbeAudioDuration(path).catch(() => 0);

/** The editor's playback position, read without re-rendering the editor every frame. */
export interface MediaClock {
  /** Current position in the range, ms. */
  getPositionMs(): number;
  /** `cb` runs once per displayed frame while playing and after every seek; returns the unsubscribe. */
  subscribe(cb: (positionMs: number) => void): () => void;
}

export interface MediaEditorProviderProps {
  /** The row's three lists. */
  lists: MediaLists;
  /** Records an edit of the lists; edits with the same `coalesce` key make one step until the press ends. */
  onEdit(edit: EditorEdit, coalesce?: string): void;
  /** A probed track length: true of every snapshot, not an edit. */
  onLearn(fact: EditorFact): void;
  /** Range length (end − start) in ms. */
  durMs: number;
  /** Removals relative to the range start, merged. */
  removals: Removal[];
  clock: MediaClock;
  playing: boolean;
  videoReady: boolean;
  /** Preview server base address; "" gives relative addresses. */
  previewBaseUrl?: string;
  /** Stops playback ("Pause to move"). */
  onPause(): void;
  children: ReactNode;
}

export interface MediaEditorValue {
  lists: MediaLists;
  durMs: number;
  /** Length of the cut after removals: the image lane's length. */
  outputMs: number;
  clock: MediaClock;
  /** A range position as output time (removals taken out), for images. */
  toOutputMs(positionMs: number): number;
  playing: boolean;
  videoReady: boolean;
  pause(): void;
  previewUrl(path: string): string;
  selection: MediaSelection;
  select(next: MediaSelection): void;
  /**
   * Patch one item. Repeated patches of the same fields of one item join one undo step until the
   * press or the field ends (a drag, a slider); `step` names it when the fields alone do not.
   */
  updateImage(id: string, patch: Partial<ImageOverlay>, step?: StepKind): void;
  updateClip(id: string, patch: Partial<VideoOverlay>, step?: StepKind): void;
  updateTrack(id: string, patch: Partial<AudioTrack>, step?: StepKind): void;
  removeImage(id: string): void;
  removeClip(id: string): void;
  removeTrack(id: string): void;
  addImage(): Promise<void>;
  addClip(): Promise<void>;
  addTrack(): Promise<void>;
  /** Text of the last failed clip add, "" when none. */
  clipError: string;
  /** Text of the last failed image or track add, "" when none. */
  mediaError: string;
}

const MediaEditorContext = createContext<MediaEditorValue | null>(null);

/**
 * A value derived from the playback position; the component re-renders only when it changes,
 * not on every frame.
 */
export function useClockValue<T extends string | number | boolean>(select: (positionMs: number) => T): T {
  const { clock } = useMediaEditor();
  const selectRef = useRef(select);
  selectRef.current = select;
  return useSyncExternalStore(
    useCallback((notify: () => void) => clock.subscribe(notify), [clock]),
    () => selectRef.current(clock.getPositionMs()),
  );
}

export function useMediaEditor(): MediaEditorValue {
  const value = useContext(MediaEditorContext);
  if (!value) throw new Error('media editor pieces must be inside MediaEditorProvider');
  return value;
}

/** Natural aspect of an image through the preview route; 1 when it does not load within 8 s. */
function loadImageAspect(url: string): Promise<number> {
  return new Promise((resolve) => {
    const img = new Image();
    const timer = window.setTimeout(() => done(1), 8000);
    const done = (a: number) => {
      window.clearTimeout(timer);
      img.onload = img.onerror = null;
      resolve(a);
    };
    img.onload = () => done(imageAspect(img.naturalWidth, img.naturalHeight));
    img.onerror = () => done(1);
    img.src = url;
  });
}

/** Coalescing key of a patch: the same fields of the same item. */
const fieldsKey = (kind: string, id: string, patch: object) => `${kind}:${id}:${Object.keys(patch).sort().join(',')}`;

export function MediaEditorProvider(props: MediaEditorProviderProps) {
  const { lists, onEdit, onLearn, durMs, removals, clock, playing, videoReady, previewBaseUrl = '', onPause, children } = props;
  const t = useT();
  const pickPath = usePickPath();
  const [selection, setSelection] = useState<MediaSelection>(null);
  const [clipError, setClipError] = useState('');
  const [mediaError, setMediaError] = useState('');

  const previewUrl = useCallback(
    (path: string) => withToken(`${previewBaseUrl.replace(/\/+$/, '')}/preview?path=${encodeURIComponent(path)}`),
    [previewBaseUrl],
  );

  const updateImage = useCallback((id: string, patch: Partial<ImageOverlay>, step?: StepKind) => onEdit({ type: 'updateImage', id, patch, step }, fieldsKey('image', id, patch)), [onEdit]);
  const updateClip = useCallback((id: string, patch: Partial<VideoOverlay>, step?: StepKind) => onEdit({ type: 'updateClip', id, patch, step }, fieldsKey('clip', id, patch)), [onEdit]);
  const updateTrack = useCallback((id: string, patch: Partial<AudioTrack>, step?: StepKind) => onEdit({ type: 'updateTrack', id, patch, step }, fieldsKey('track', id, patch)), [onEdit]);

  const dropSelection = useCallback((id: string) => setSelection((s) => (s && s.id === id ? null : s)), []);
  const removeImage = useCallback((id: string) => { onEdit({ type: 'removeImage', id }); dropSelection(id); }, [onEdit, dropSelection]);
  const removeClip = useCallback((id: string) => { onEdit({ type: 'removeClip', id }); dropSelection(id); }, [onEdit, dropSelection]);
  const removeTrack = useCallback((id: string) => { onEdit({ type: 'removeTrack', id }); dropSelection(id); }, [onEdit, dropSelection]);

  // The chosen path, trimmed; '' when the user cancelled or the picker failed (its error shown).
  const pick = useCallback(
    async (picker: () => Promise<string>, kind: BrowseKind, title: string, showError: (text: string) => void) => {
      showError('');
      try {
        return (await pickPath(picker, { kind, title, confirmLabel: title })).trim();
      } catch (err) {
        showError(errorText(err));
        return '';
      }
    },
    [pickPath],
  );

  const addImage = useCallback(async () => {
    const path = await pick(SelectImageFile, 'image', t('cut.preview.images.add'), setMediaError);
    if (!path) return;
    const aspect = await loadImageAspect(previewUrl(path));
    const overlay = newImageOverlay(path, aspect, lists.imageOverlays.length);
    onEdit({ type: 'addImage', overlay });
    setSelection({ kind: 'image', id: overlay.id });
  }, [pick, previewUrl, t, onEdit, lists.imageOverlays.length]);

  const addClip = useCallback(async () => {
    const path = await pick(SelectClipFile, 'clip', t('cut.preview.clips.add'), setClipError);
    if (!path) return;
    const seconds = await probeSeconds(path);
    const clip = newVideoOverlay(path, seconds, lists.videoOverlays.length);
    if (!clip) {
      setClipError(t('cut.preview.clips.readError'));
      return;
    }
    onEdit({ type: 'addClip', clip });
    setSelection({ kind: 'clip', id: clip.id });
  }, [pick, t, onEdit, lists.videoOverlays.length]);

  const addTrack = useCallback(async () => {
    const path = await pick(SelectBackgroundAudio, 'audio', t('cut.preview.audio.addTrack'), setMediaError);
    if (!path) return;
    const seconds = await probeSeconds(path);
    const track = newAudioTrack(path, seconds);
    onEdit({ type: 'addTrack', track });
    setSelection({ kind: 'track', id: track.id });
  }, [pick, t, onEdit]);

  // Stored tracks may lack their length: probe each track without one once, when it appears.
  const toProbe = JSON.stringify(tracksToProbe(lists.audioTracks).map((x) => [x.id, x.path]));
  const probing = useRef(new Set<string>());
  useEffect(() => {
    for (const [id, path] of JSON.parse(toProbe) as [string, string][]) {
      if (probing.current.has(id)) continue;
      probing.current.add(id);
      ProbeAudioDuration(path)
        .then((seconds) => {
          if (seconds > 0 && Number.isFinite(seconds)) onLearn({ type: 'trackProbed', id, fileDurationSec: seconds });
        })
        // An unreadable file keeps its length unknown ("--:--"); the track still plays.
        .catch(() => undefined)
        .finally(() => probing.current.delete(id));
    }
  }, [toProbe, onLearn]);

  const value = useMemo<MediaEditorValue>(
    () => ({
      lists,
      durMs,
      outputMs: outputDurationMs(durMs, removals),
      clock,
      toOutputMs: (positionMs: number) => rangeToOutputMs(positionMs, removals),
      playing,
      videoReady,
      pause: onPause,
      previewUrl,
      selection,
      select: setSelection,
      updateImage,
      updateClip,
      updateTrack,
      removeImage,
      removeClip,
      removeTrack,
      addImage,
      addClip,
      addTrack,
      clipError,
      mediaError,
    }),
    [lists, durMs, removals, clock, playing, videoReady, onPause, previewUrl, selection, updateImage, updateClip, updateTrack, removeImage, removeClip, removeTrack, addImage, addClip, addTrack, clipError, mediaError],
  );

  return <MediaEditorContext.Provider value={value}>{children}</MediaEditorContext.Provider>;
}
