// Plays the range of the source video: skips removals, stops at the range end, writes the effect
// visuals straight to the video element once per displayed frame, and publishes the position
// through a clock instead of React state so that playback never re-renders the editor.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import type { Removal } from '@/lib/cutEditorState';
import { effectStyle, effectVisuals } from './lib/effects';
import { removalAt, sourceMsAfterRangeMove } from './lib/removals';
import { createClock } from '@/player/clock';
import { playQuietly, releaseVideo } from '@/player/video';
import { VIDEO_BUFFER_TIMEOUT, videoErrorKey } from './texts';

const BUFFER_WAIT_MS = 15_000;
const UPDATING_MS = 280;

export interface PlayerInputs {
  startMs: number;
  endMs: number;
  removals: Removal[];
  entryEffect: string;
  exitEffect: string;
  mirrored: boolean;
  /** Stored position of the row, a fraction of the range; applied when the video first can play. */
  initialProgress: number;
  /** Called when playback starts and stops (audio tracks follow it). */
  onPlayingChange?(playing: boolean, positionMs: number): void;
}

export interface Player {
  videoRef: React.RefObject<HTMLVideoElement | null>;
  vignetteRef: React.RefObject<HTMLDivElement | null>;
  clock: ReturnType<typeof createClock>;
  playing: boolean;
  ready: boolean;
  error: string;
  playError: string;
  updating: boolean;
  videoDurationMs: number | null;
  play(): Promise<void>;
  stop(): void;
  toggle(): void;
  /** Seeks to a range position; a target inside a removal goes to its end. */
  seek(positionMs: number): void;
  /** After a removal change: leave a removal the position now lies in. */
  resync(): void;
  handlers: {
    onCanPlay(): void;
    onLoadedMetadata(): void;
    onError(): void;
  };
}

export function usePlayer(inputs: PlayerInputs): Player {
  const videoRef = useRef<HTMLVideoElement | null>(null);
  const vignetteRef = useRef<HTMLDivElement | null>(null);
  // One clock for the player's life, starting at the row's stored position.
  const [clock] = useState(() => createClock(Math.round(inputs.initialProgress * (inputs.endMs - inputs.startMs))));
  const live = useRef(inputs);
  live.current = inputs;

  const [playing, setPlaying] = useState(false);
  const [ready, setReady] = useState(false);
  const [error, setError] = useState('');
  const [playError, setPlayError] = useState('');
  const [updating, setUpdating] = useState(false);
  const [videoDurationMs, setVideoDurationMs] = useState<number | null>(null);

  const frame = useRef(0);
  const playingRef = useRef(false);
  const everReady = useRef(false);
  const updatingTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const endTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const flashUpdating = useCallback(() => {
    setUpdating(true);
    if (updatingTimer.current) clearTimeout(updatingTimer.current);
    updatingTimer.current = setTimeout(() => setUpdating(false), UPDATING_MS);
  }, []);

  const drawVisuals = useCallback((posMs: number) => {
    const v = videoRef.current;
    if (!v) return;
    const { startMs, endMs, entryEffect, exitEffect, mirrored } = live.current;
    const visuals = effectVisuals(posMs / 1000, (endMs - startMs) / 1000, entryEffect, exitEffect);
    const css = effectStyle(visuals, mirrored);
    v.style.opacity = css.opacity;
    v.style.transform = css.transform;
    v.style.filter = css.filter;
    if (vignetteRef.current) vignetteRef.current.style.opacity = String(visuals.vignette);
  }, []);

  const positionOfVideo = () => {
    const v = videoRef.current;
    return v ? v.currentTime * 1000 - live.current.startMs : 0;
  };

  const stop = useCallback(() => {
    cancelAnimationFrame(frame.current);
    frame.current = 0;
    if (endTimer.current) clearTimeout(endTimer.current);
    endTimer.current = null;
    const v = videoRef.current;
    if (v && !v.paused) v.pause();
    const wasPlaying = playingRef.current;
    playingRef.current = false;
    setPlaying(false);
    const pos = clock.getPositionMs();
    drawVisuals(pos);
    if (wasPlaying) live.current.onPlayingChange?.(false, pos);
  }, [clock, drawVisuals]);

  /** Stops on the range end and shows its last frame, not one past it. */
  const stopAtEnd = useCallback(() => {
    const { startMs, endMs } = live.current;
    clock.set(endMs - startMs);
    stop();
    const v = videoRef.current;
    if (v && v.currentTime * 1000 > endMs) v.currentTime = endMs / 1000;
  }, [clock, stop]);

  const tick = useCallback(() => {
    const v = videoRef.current;
    if (!v || !playingRef.current) return;
    const { startMs, endMs, removals } = live.current;
    const dur = endMs - startMs;
    let pos = positionOfVideo();
    const inside = removalAt(removals, pos);
    if (inside) {
      v.currentTime = (startMs + inside.endMs) / 1000;
      pos = inside.endMs;
      flashUpdating();
    }
    if (pos >= dur) {
      stopAtEnd();
      return;
    }
    // Frames can come late on a busy machine: a timer stops playback on the range end itself.
    if (dur - pos < 250 && !endTimer.current) {
      endTimer.current = setTimeout(() => {
        endTimer.current = null;
        if (playingRef.current) stopAtEnd();
      }, (dur - pos) / (v.playbackRate || 1));
    }
    if (v.paused && !v.seeking) playQuietly(v);
    clock.set(Math.max(0, pos));
    drawVisuals(pos);
    frame.current = requestAnimationFrame(tick);
  }, [clock, drawVisuals, flashUpdating, stopAtEnd]);

  const waitUntilPlayable = (v: HTMLVideoElement) =>
    new Promise<void>((resolve, reject) => {
      if (v.readyState >= 3) return resolve();
      const done = () => {
        clearTimeout(timer);
        v.removeEventListener('canplay', done);
        resolve();
      };
      const timer = setTimeout(() => {
        v.removeEventListener('canplay', done);
        reject(new Error(VIDEO_BUFFER_TIMEOUT));
      }, BUFFER_WAIT_MS);
      v.addEventListener('canplay', done);
    });

  const play = useCallback(async () => {
    const v = videoRef.current;
    if (!v || playingRef.current) return;
    const { startMs, endMs } = live.current;
    setPlayError('');
    const t = v.currentTime * 1000;
    if (t < startMs || t >= endMs - 1) v.currentTime = startMs / 1000;
    playingRef.current = true;
    setPlaying(true);
    try {
      await waitUntilPlayable(v);
      if (!playingRef.current) return;
      await v.play();
    } catch (err) {
      playingRef.current = false;
      setPlaying(false);
      setPlayError(err instanceof Error && err.message === VIDEO_BUFFER_TIMEOUT ? VIDEO_BUFFER_TIMEOUT : 'play');
      return;
    }
    live.current.onPlayingChange?.(true, positionOfVideo());
    cancelAnimationFrame(frame.current);
    frame.current = requestAnimationFrame(tick);
  }, [tick]);

  const toggle = useCallback(() => {
    if (playingRef.current) stop();
    else void play();
  }, [play, stop]);

  const seek = useCallback((positionMs: number) => {
    const v = videoRef.current;
    const { startMs, endMs, removals } = live.current;
    let pos = Math.min(Math.max(0, positionMs), endMs - startMs);
    if (endTimer.current) clearTimeout(endTimer.current);
    endTimer.current = null;
    const inside = removalAt(removals, pos);
    if (inside) {
      pos = inside.endMs;
      flashUpdating();
    }
    if (v) v.currentTime = (startMs + pos) / 1000;
    clock.set(pos);
    drawVisuals(pos);
  }, [clock, drawVisuals, flashUpdating]);

  const resync = useCallback(() => {
    const pos = clock.getPositionMs();
    if (removalAt(live.current.removals, pos)) seek(pos);
  }, [clock, seek]);

  const handlers = useMemo(() => ({
    onCanPlay() {
      setReady(true);
      if (everReady.current) return;
      everReady.current = true;
      // First time the video can play: go to the row's stored position.
      seek(clock.getPositionMs());
    },
    onLoadedMetadata() {
      const v = videoRef.current;
      if (v && Number.isFinite(v.duration)) setVideoDurationMs(Math.round(v.duration * 1000));
      drawVisuals(clock.getPositionMs());
    },
    onError() {
      setError(videoErrorKey(videoRef.current?.error ?? null));
      stop();
    },
  }), [clock, drawVisuals, seek, stop]);

  // The range moved (adjusted, or an adjustment undone): a position at the start follows it; any
  // other stays on the video's frame when the new range holds it, else goes to the new start.
  const shownRange = useRef({ startMs: inputs.startMs, endMs: inputs.endMs });
  useLayoutEffect(() => {
    const startMs = inputs.startMs;
    const endMs = inputs.endMs;
    if (shownRange.current.startMs === startMs && shownRange.current.endMs === endMs) return;
    const before = shownRange.current;
    shownRange.current = { startMs, endMs };
    const v = videoRef.current;
    const videoMs = v ? v.currentTime * 1000 : startMs;
    const to = sourceMsAfterRangeMove(before, { startMs, endMs }, videoMs);
    if (v && to !== videoMs) v.currentTime = to / 1000;
    clock.set(to - startMs);
  }, [inputs.startMs, inputs.endMs, clock]);

  // Mirror or effect changes redraw the paused frame.
  useEffect(() => {
    if (!playingRef.current) drawVisuals(clock.getPositionMs());
  }, [inputs.mirrored, inputs.entryEffect, inputs.exitEffect, clock, drawVisuals]);

  useEffect(() => () => {
    cancelAnimationFrame(frame.current);
    if (updatingTimer.current) clearTimeout(updatingTimer.current);
    if (endTimer.current) clearTimeout(endTimer.current);
    releaseVideo(videoRef.current);
  }, []);

  return {
    videoRef, vignetteRef, clock, playing, ready, error, playError, updating, videoDurationMs,
    play, stop, toggle, seek, resync, handlers,
  };
}
