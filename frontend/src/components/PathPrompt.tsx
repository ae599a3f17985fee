// Where no native picker can open (a browser against the server), the in-page file browser asks
// for the path instead: it lists folders and takes a typed path as well.
import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from 'react';
import { isDialogUnavailable } from '@/bridge';
import { FileBrowserDialog, type BrowseRequest } from './fileBrowser/FileBrowserDialog';

export type { BrowseRequest } from './fileBrowser/FileBrowserDialog';

/** Opens the browser; resolves with the chosen path, or "" when it is cancelled. */
type BrowsePath = (request: BrowseRequest) => Promise<string>;

const PathPromptContext = createContext<BrowsePath>(async () => '');

export function PathPromptProvider({ children }: { children: ReactNode }) {
  const [request, setRequest] = useState<BrowseRequest | null>(null);
  const resolveRef = useRef<((value: string) => void) | null>(null);

  const browse = useCallback<BrowsePath>(
    (req) =>
      new Promise<string>((resolve) => {
        resolveRef.current?.('');
        resolveRef.current = resolve;
        setRequest(req);
      }),
    [],
  );

  const finish = useCallback((result: string) => {
    resolveRef.current?.(result);
    resolveRef.current = null;
    setRequest(null);
  }, []);

  return (
    <PathPromptContext.Provider value={browse}>
      {children}
      <FileBrowserDialog request={request} onDone={finish} />
    </PathPromptContext.Provider>
  );
}

/** Opens the in-page file browser directly. */
export function useBrowsePath(): BrowsePath {
  return useContext(PathPromptContext);
}

/** Runs a native picker; when no native dialog can open, the in-page browser asks instead. */
export function usePickPath() {
  const browse = useContext(PathPromptContext);
  return useCallback(
    async (picker: () => Promise<string>, request: BrowseRequest): Promise<string> => {
      try {
        return (await picker()) ?? '';
      } catch (err) {
        if (isDialogUnavailable(err)) return browse(request);
        throw err;
      }
    },
    [browse],
  );
}
