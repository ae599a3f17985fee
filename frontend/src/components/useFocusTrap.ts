// Keeps the keyboard focus inside a modal layer that is not a Radix dialog (the full-window
// editor): focus moves in when it opens, Tab and Shift+Tab cycle inside it, and the focus goes
// back to what had it before once it closes. A focus lost to the page (the focused control was
// deleted) comes back into the layer with the next Tab.
import { useEffect, type RefObject } from 'react';

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"]), video[controls]';

function focusables(root: HTMLElement): HTMLElement[] {
  return Array.from(root.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((el) => el.tabIndex >= 0 && el.getClientRects().length > 0);
}

export function useFocusTrap(ref: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const root = ref.current;
    if (!root) return;
    const before = document.activeElement as HTMLElement | null;
    if (!root.contains(document.activeElement)) (focusables(root)[0] ?? root).focus();
    // A native listener: key presses inside dialogs portalled out of this layer (confirmations,
    // menus) do not reach it, so their own focus handling stays in charge.
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab') return;
      const list = focusables(root);
      if (list.length === 0) return;
      const first = list[0];
      const last = list[list.length - 1];
      const at = document.activeElement;
      if (e.shiftKey && (at === first || at === root)) {
        e.preventDefault();
        last.focus();
      } else if (!e.shiftKey && at === last) {
        e.preventDefault();
        first.focus();
      }
    };
    const onLostKey = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || (document.activeElement && document.activeElement !== document.body)) return;
      const list = focusables(root);
      e.preventDefault();
      (e.shiftKey ? list[list.length - 1] : list[0])?.focus();
    };
    root.addEventListener('keydown', onKey);
    document.addEventListener('keydown', onLostKey);
    return () => {
      root.removeEventListener('keydown', onKey);
      document.removeEventListener('keydown', onLostKey);
      if (before?.isConnected) before.focus();
    };
  }, [ref]);
}
