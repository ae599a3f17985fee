import { useCallback, useEffect, useRef, useState, type FocusEvent } from 'react';
import { countdownLeft, holdCountdown, releaseCountdown, startCountdown, type Countdown } from '@/lib/toasts';

/** After release, a notice stays at least this long. */
const GRACE_MS = 2_000;

/**
 * Closes a notice after `lifetimeMs`, holding the countdown while the pointer is over it or the
 * focus is inside it (so it never vanishes under a reader or from under the keyboard).
 * Spread the returned handlers on the notice's root element.
 */
export function useAutoDismiss(lifetimeMs: number, onExpire: () => void) {
  const [countdown, setCountdown] = useState<Countdown>(() => startCountdown(lifetimeMs, Date.now()));
  const holds = useRef({ hover: false, focus: false });
  const expire = useRef(onExpire);
  useEffect(() => {
    expire.current = onExpire;
  }, [onExpire]);

  useEffect(() => {
    if (countdown.runningSince === null) return;
    const id = setTimeout(() => expire.current(), countdownLeft(countdown, Date.now()));
    return () => clearTimeout(id);
  }, [countdown]);

  const update = useCallback(() => {
    const held = holds.current.hover || holds.current.focus;
    const now = Date.now();
    setCountdown((c) => (held ? holdCountdown(c, now) : releaseCountdown(c, now, GRACE_MS)));
  }, []);

  return {
    onMouseEnter: () => {
      holds.current.hover = true;
      update();
    },
    onMouseLeave: () => {
      holds.current.hover = false;
      update();
    },
    onFocus: () => {
      holds.current.focus = true;
      update();
    },
    onBlur: (e: FocusEvent<HTMLElement>) => {
      // Focus moving between the notice's own buttons keeps it held.
      if (e.currentTarget.contains(e.relatedTarget as Node | null)) return;
      holds.current.focus = false;
      update();
    },
  };
}
