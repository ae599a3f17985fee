// The program's version and the update on offer, asked once at start.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { CheckForUpdate, GetAppVersion, OpenUpdateDownload } from '@/bridge';
import type { UpdateInfo } from '@/bridge/types';
import { reportFailure } from '@/lib/failures';

interface UpdateValue {
  version: string;
  update: UpdateInfo | null;
  openDownload: () => void;
}

const UpdateContext = createContext<UpdateValue>({ version: '…', update: null, openDownload: () => {} });

export function UpdateProvider({ children }: { children: ReactNode }) {
  const [version, setVersion] = useState('…');
  const [update, setUpdate] = useState<UpdateInfo | null>(null);

  useEffect(() => {
    GetAppVersion().then((v) => v && setVersion(v), () => {});
    CheckForUpdate().then((u) => setUpdate(u?.hasUpdate ? u : null), () => {});
  }, []);

  const openDownload = useCallback(() => {
    if (update?.downloadUrl) OpenUpdateDownload(update.downloadUrl).catch((err: unknown) => reportFailure('failure.openLink', err));
  }, [update]);

  const value = useMemo(() => ({ version, update, openDownload }), [version, update, openDownload]);
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export const useUpdate = () => useContext(UpdateContext);
