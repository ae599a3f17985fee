// The audio tracks heard in the preview: one looping element per track with a path, started at
// the right file time (or after the right delay) when playback starts, paused when it stops.
import { useEffect, useRef } from 'react';
import { useMediaEditor } from './MediaEditorContext';
import { planAudioStart } from './audioPlan';

export function AudioPreview() {
  const media = useMediaEditor();
  const elements = useRef(new Map<string, HTMLAudioElement>());
  const timers = useRef<number[]>([]);
  const tracks = media.lists.audioTracks.filter((t) => t.path.trim() !== '');
  const tracksRef = useRef(tracks);
  tracksRef.current = tracks;

  const clearTimers = () => {
    for (const id of timers.current) window.clearTimeout(id);
    timers.current = [];
  };

  // Start or stop every track when playback starts or stops. Playback skips the removals while
  // the tracks play on, so their timing is reckoned in output time, as the render lays them.
  const { playing, clock, durMs, toOutputMs } = media;
  const toOutputRef = useRef(toOutputMs);
  toOutputRef.current = toOutputMs;
  useEffect(() => {
    if (!playing) return;
    const playingNow = elements.current;
    const out = toOutputRef.current;
    const positionMs = out(clock.getPositionMs());
    for (const track of tracksRef.current) {
      const el = elements.current.get(track.id);
      if (!el) continue;
      el.volume = clampVolume(track.volume);
      const plan = planAudioStart({ ...track, timelineStartMs: out(track.timelineStartMs) }, positionMs, out(durMs));
      if (plan.kind === 'ended') continue;
      const stopLater = (ms: number | null) => {
        if (ms !== null) timers.current.push(window.setTimeout(() => el.pause(), ms));
      };
      if (plan.kind === 'now') {
        el.currentTime = plan.fileSec;
        // play() rejects when a pause or a new source interrupts it: a preview cut short, nothing to show.
        el.play().catch(() => undefined);
        stopLater(plan.stopAfterMs);
      } else {
        timers.current.push(
          window.setTimeout(() => {
            el.currentTime = plan.fileSec;
            // Interrupted like the one above.
            el.play().catch(() => undefined);
            stopLater(plan.stopAfterMs);
          }, plan.delayMs),
        );
      }
    }
    return () => {
      clearTimers();
      for (const el of playingNow.values()) el.pause();
    };
  }, [playing, clock, durMs]);

  // A volume change is heard at once.
  useEffect(() => {
    for (const track of tracks) {
      const el = elements.current.get(track.id);
      if (el) el.volume = clampVolume(track.volume);
    }
  });

  useEffect(
    () => () => {
      clearTimers();
      for (const el of elements.current.values()) {
        el.pause();
        el.removeAttribute('src');
        el.load();
      }
    },
    [],
  );

  if (!media.videoReady) return null;
  return (
    <div hidden data-testid="audio-preview">
      {tracks.map((track) => (
        <audio
          key={track.id}
          data-track-id={track.id}
          loop
          preload="none"
          src={media.previewUrl(track.path)}
          ref={(el) => {
            if (el) elements.current.set(track.id, el);
            else elements.current.delete(track.id);
          }}
        />
      ))}
    </div>
  );
}

function clampVolume(v: number): number {
  return Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0.5;
}
