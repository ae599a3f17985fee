/**
 * Keeps the page's uncaught errors and unhandled rejections in `window.__errors` when the page
 * was opened with `record-errors` in its query (kept for the tab's session, as the router
 * rewrites the address). A driver without a page-error event (WebDriver classic) reads them
 * back. main.tsx imports this module first, so the listeners exist before any other module runs.
 */
declare global {
  interface Window {
    __errors?: string[];
  }
}

const FLAG = 'brisklet.recordErrors';

function wanted(): boolean {
  try {
    if (new URLSearchParams(window.location.search).has('record-errors')) sessionStorage.setItem(FLAG, '1');
    return sessionStorage.getItem(FLAG) === '1';
  } catch {
    return false; // storage refused: nothing is recorded, as without the flag
  }
}

if (typeof window !== 'undefined' && wanted()) {
  const errors: string[] = (window.__errors = []);
  window.addEventListener('error', (e) => errors.push(`error: ${e.message} at ${e.filename}:${e.lineno}`));
  window.addEventListener('unhandledrejection', (e) => errors.push(`unhandled rejection: ${String(e.reason?.stack ?? e.reason)}`));
}

export {};
