// A queue that lets only a few loads (card thumbnails) run at once, in the order they were asked
// for, so that a long list scrolled into view does not start dozens of frame extractions together.

export interface LoadQueue {
  /**
   * Asks for a slot: `start` runs when one is free and receives the function that gives the slot
   * back (call it when the load ends; calling it again does nothing). The returned function
   * withdraws the request, or gives the slot back when it already started.
   */
  request(start: (done: () => void) => void): () => void;
  /** Loads running and waiting, for tests and measurements. */
  readonly running: number;
  readonly waiting: number;
}

interface Request {
  start: (done: () => void) => void;
  state: 'waiting' | 'running' | 'over';
}

export function createLoadQueue(limit: number): LoadQueue {
  let running = 0;
  let waiting: Request[] = [];

  const release = (r: Request) => {
    if (r.state !== 'running') return;
    r.state = 'over';
    running--;
    next();
  };
  const next = () => {
    while (running < limit && waiting.length > 0) {
      const r = waiting.shift()!;
      r.state = 'running';
      running++;
      r.start(() => release(r));
    }
  };

  return {
    request(start) {
      const r: Request = { start, state: 'waiting' };
      waiting.push(r);
      next();
      return () => {
        if (r.state === 'waiting') {
          r.state = 'over';
          waiting = waiting.filter((w) => w !== r);
        } else {
          release(r);
        }
      };
    },
    get running() {
      return running;
    },
    get waiting() {
      return waiting.length;
    },
  };
}

/** The queue of the workspace's card thumbnails. */
export const thumbnailQueue = createLoadQueue(3);
