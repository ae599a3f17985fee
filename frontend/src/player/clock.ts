// The playback position shared by a player's pieces without re-rendering them every frame.

export interface EditorClock {
  /** Current position in the range, ms. */
  getPositionMs(): number;
  /** `cb` runs once per displayed frame while playing and after every seek; returns the unsubscribe. */
  subscribe(cb: (positionMs: number) => void): () => void;
}

export interface WritableClock extends EditorClock {
  set(positionMs: number): void;
}

export function createClock(initialMs = 0): WritableClock {
  let pos = initialMs;
  const subs = new Set<(p: number) => void>();
  return {
    getPositionMs: () => pos,
    subscribe(cb) {
      subs.add(cb);
      return () => subs.delete(cb);
    },
    set(p) {
      pos = p;
      for (const cb of subs) cb(p);
    },
  };
}
