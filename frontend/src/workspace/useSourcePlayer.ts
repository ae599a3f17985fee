// The manual-cut dialog's player over the whole source video: position on a clock (so that the
// dialog does not re-render with every frame), play and pause, and a loop over a chosen range.
import { useEffect, useRef, useState } from 'react';
import { createClock } from '@/player/clock';
import { playQuietly, releaseVideo } from '@/player/video';

export interface LoopRange {
  startMs: number;
  endMs: number;
}

export function useSourcePlayer(loopRange: LoopRange | null) {
  const videoRef = useRef<HTMLVideoElement | null>(null);
  const [clock] = useState(() => createClock(0));
  const [durationMs, setDurationMs] = useState(0);
  const [playing, setPlaying] = useState(false);
  const looping = useRef(false);
  const range = useRef(loopRange);
  range.current = loopRange;

  useEffect(() => {
    const v = videoRef.current;
    return () => releaseVideo(v);
  }, []);

  const positionMs = () => Math.round((videoRef.current?.currentTime ?? 0) * 1000);

  const seek = (ms: number) => {
    const v = videoRef.current;
    if (!v) return;
    looping.current = false;
    v.currentTime = Math.max(0, ms / 1000);
    clock.set(ms);
  };

  const toggle = () => {
    const v = videoRef.current;
    if (!v) return;
    looping.current = false;
    if (v.paused) playQuietly(v);
    else v.pause();
  };

  /** Plays the loop range from its start, round again at its end, until a pause or a seek. */
  const playLoop = () => {
    const v = videoRef.current;
    const r = range.current;
    if (!v || !r) return;
    v.currentTime = r.startMs / 1000;
    looping.current = true;
    playQuietly(v);
  };

  const handlers = {
    onLoadedMetadata(e: React.SyntheticEvent<HTMLVideoElement>) {
      setDurationMs(Math.round(e.currentTarget.duration * 1000) || 0);
    },
    onTimeUpdate(e: React.SyntheticEvent<HTMLVideoElement>) {
      const ms = Math.round(e.currentTarget.currentTime * 1000);
      clock.set(ms);
      const r = range.current;
      if (looping.current && r && ms >= r.endMs) e.currentTarget.currentTime = r.startMs / 1000;
    },
    onPlay() {
      setPlaying(true);
    },
    onPause() {
      setPlaying(false);
      looping.current = false;
    },
    onSeeking(e: React.SyntheticEvent<HTMLVideoElement>) {
      // The loop's own jump back happens while playing; a seek while paused ends the loop.
      if (e.currentTarget.paused) looping.current = false;
    },
  };

  return { videoRef, clock, durationMs, playing, positionMs, seek, toggle, playLoop, handlers };
}
