// Shared state of the editor's images, clips and audio tracks: the three lists (owned by the
// editor), the selection, the add actions and the list updates every piece below uses.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, useSyncExternalStore, type ReactNode } from 'react';
import { ProbeAudioDuration, SelectBackgroundAudio, SelectClipFile, SelectImageFile, withToken, type BrowseKind } from '@/bridge';
import { usePickPath } from '@/components/PathPrompt';
import { useT } from '@/stores/LocaleProvider';
import { errorText } from '@/lib/errors';
import { imageAspect, newAudioTrack, newImageOverlay, newVideoOverlay, trackIdsKey, tracksToProbe } from './addRules';
import { outputDurationMs, rangeToOutputMs } from './timeline';
import type { AudioTrack, ImageOverlay, MediaLists, MediaSelection, Removal, VideoOverlay } from './types';

// A file's length in seconds; 0 when it cannot be read.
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
  /** Every change of the lists, with all three. */
  onListsChange(next: MediaLists): void;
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
  /** Applies a change to the latest lists (safe inside drags). */
  update(change: (lists: MediaLists) => Partial<MediaLists>): void;
  updateImage(id: string, patch: Partial<ImageOverlay>): void;
  updateClip(id: string, patch: Partial<VideoOverlay>): void;
  updateTrack(id: string, patch: Partial<AudioTrack>): void;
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

export function MediaEditorProvider(props: MediaEditorProviderProps) {
  const { lists, onListsChange, durMs, removals, clock, playing, videoReady, previewBaseUrl = '', onPause, children } = props;
  const t = useT();
  const pickPath = usePickPath();
  const [selection, setSelection] = useState<MediaSelection>(null);
  const [clipError, setClipError] = useState('');
  const [mediaError, setMediaError] = useState('');

  // Drags and probes finish after newer renders: they always build on the latest lists.
  const listsRef = useRef(lists);
  listsRef.current = lists;
  const onChangeRef = useRef(onListsChange);
  onChangeRef.current = onListsChange;

  const update = useCallback((change: (l: MediaLists) => Partial<MediaLists>) => {
    const next = { ...listsRef.current, ...change(listsRef.current) };
    listsRef.current = next;
    onChangeRef.current(next);
  }, []);

  const previewUrl = useCallback(
    (path: string) => withToken(`${previewBaseUrl.replace(/\/+$/, '')}/preview?path=${encodeURIComponent(path)}`),
    [previewBaseUrl],
  );

  const patchIn = <T extends { id: string }>(items: T[], id: string, patch: Partial<T>) => items.map((x) => (x.id === id ? { ...x, ...patch } : x));

  const updateImage = useCallback((id: string, patch: Partial<ImageOverlay>) => update((l) => ({ imageOverlays: patchIn(l.imageOverlays, id, patch) })), [update]);
  const updateClip = useCallback((id: string, patch: Partial<VideoOverlay>) => update((l) => ({ videoOverlays: patchIn(l.videoOverlays, id, patch) })), [update]);
  const updateTrack = useCallback((id: string, patch: Partial<AudioTrack>) => update((l) => ({ audioTracks: patchIn(l.audioTracks, id, patch) })), [update]);

  const dropSelection = useCallback((id: string) => setSelection((s) => (s && s.id === id ? null : s)), []);
  const removeImage = useCallback((id: string) => { update((l) => ({ imageOverlays: l.imageOverlays.filter((x) => x.id !== id) })); dropSelection(id); }, [update, dropSelection]);
  const removeClip = useCallback((id: string) => { update((l) => ({ videoOverlays: l.videoOverlays.filter((x) => x.id !== id) })); dropSelection(id); }, [update, dropSelection]);
  const removeTrack = useCallback((id: string) => { update((l) => ({ audioTracks: l.audioTracks.filter((x) => x.id !== id) })); dropSelection(id); }, [update, dropSelection]);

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
    const overlay = newImageOverlay(path, aspect, listsRef.current.imageOverlays.length);
    update((l) => ({ imageOverlays: [...l.imageOverlays, overlay] }));
    setSelection({ kind: 'image', id: overlay.id });
  }, [pick, previewUrl, t, update]);

  const addClip = useCallback(async () => {
    const path = await pick(SelectClipFile, 'clip', t('cut.preview.clips.add'), setClipError);
    if (!path) return;
    const seconds = await probeSeconds(path);
    const clip = newVideoOverlay(path, seconds, listsRef.current.videoOverlays.length);
    if (!clip) {
      setClipError(t('cut.preview.clips.readError'));
      return;
    }
    update((l) => ({ videoOverlays: [...l.videoOverlays, clip] }));
    setSelection({ kind: 'clip', id: clip.id });
  }, [pick, t, update]);

  const addTrack = useCallback(async () => {
    const path = await pick(SelectBackgroundAudio, 'audio', t('cut.preview.audio.addTrack'), setMediaError);
    if (!path) return;
    const seconds = await probeSeconds(path);
    const track = newAudioTrack(path, seconds);
    update((l) => ({ audioTracks: [...l.audioTracks, track] }));
    setSelection({ kind: 'track', id: track.id });
  }, [pick, t, update]);

  // Stored tracks may lack their length: probe them whenever the set of tracks changes.
  const idsKey = trackIdsKey(lists.audioTracks);
  useEffect(() => {
    let alive = true;
    for (const track of tracksToProbe(listsRef.current.audioTracks)) {
      ProbeAudioDuration(track.path)
        .then((seconds) => {
          if (alive && seconds > 0 && Number.isFinite(seconds)) updateTrack(track.id, { fileDurationSec: seconds });
        })
        .catch(() => undefined);
    }
    return () => {
      alive = false;
    };
  }, [idsKey, updateTrack]);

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
      update,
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
    [lists, durMs, removals, clock, playing, videoReady, onPause, previewUrl, selection, update, updateImage, updateClip, updateTrack, removeImage, removeClip, removeTrack, addImage, addClip, addTrack, clipError, mediaError],
  );

  return <MediaEditorContext.Provider value={value}>{children}</MediaEditorContext.Provider>;
}
