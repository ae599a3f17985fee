// A preview session is open for the source while the editor shows it.
import { useEffect } from 'react';
import { ClosePreviewSession, OpenPreviewSession } from '@/bridge';
import { logFailure } from '@/lib/failures';

export function usePreviewSession(source: string): void {
  useEffect(() => {
    let id = '';
    let closed = false;
    OpenPreviewSession(source).then(
      (sid) => {
        id = sid;
        // A close that fails leaves the session registered until shutdown, which cancels them all.
        // An unclosed session only holds a cached frame until the server ends it with the app.
        if (closed) void ClosePreviewSession(sid).catch((err: unknown) => logFailure('close preview session', err));
      },
      // The session only announces the source; the preview route serves the file without one.
      () => {},
    );
    return () => {
      closed = true;
      // As above: a failed close is cleaned up at shutdown.
      if (id) void ClosePreviewSession(id).catch((err: unknown) => logFailure('close preview session', err));
    };
  }, [source]);
}
