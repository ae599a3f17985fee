// How long a notice stays, and a countdown that stops while the user is on it.

/** A notice that only informs closes after this long. */
export const PLAIN_TOAST_MS = 5_000;
/** A notice with a button (or a failure to read) stays longer, so there is time to reach it. */
export const ACTION_TOAST_MS = 12_000;
/** Finished-job notices shown at once; an older one gives way to a newer one. */
export const MAX_FINISHED_TOASTS = 3;

export function toastLifetimeMs(hasAction: boolean): number {
  return hasAction ? ACTION_TOAST_MS : PLAIN_TOAST_MS;
}

/**
 * Time left on a notice. `runningSince` is the moment the countdown last ran on from
 * (null while held: pointer over it or focus in it); `leftMs` is what remained at that moment.
 */
export interface Countdown {
  leftMs: number;
  runningSince: number | null;
}

export function startCountdown(ms: number, now: number): Countdown {
  return { leftMs: Math.max(0, ms), runningSince: now };
}

/** Time left at `now`, never below zero. */
export function countdownLeft(c: Countdown, now: number): number {
  if (c.runningSince === null) return c.leftMs;
  return Math.max(0, c.leftMs - Math.max(0, now - c.runningSince));
}

/** Holds the countdown where it is; holding a held one changes nothing. */
export function holdCountdown(c: Countdown, now: number): Countdown {
  if (c.runningSince === null) return c;
  return { leftMs: countdownLeft(c, now), runningSince: null };
}

/**
 * Runs a held countdown on. A notice released with less than `minLeftMs` to go gets that much,
 * so it does not vanish the instant the pointer leaves it.
 */
export function releaseCountdown(c: Countdown, now: number, minLeftMs = 0): Countdown {
  if (c.runningSince !== null) return c;
  return { leftMs: Math.max(c.leftMs, minLeftMs), runningSince: now };
}
