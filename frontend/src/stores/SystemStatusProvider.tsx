import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import { CheckSystemDependencies } from '@/bridge';
import { statusFromFailure, statusFromReport, type SystemStatus } from '@/lib/dependencies';
import { errorText } from '@/lib/errors';

interface SystemStatusValue {
  status: SystemStatus;
  /** Checks again; answers the new status too. */
  recheck: () => Promise<SystemStatus>;
}

const SystemStatusContext = createContext<SystemStatusValue | null>(null);

export function SystemStatusProvider({ children }: { children: ReactNode }) {
  const [status, setStatus] = useState<SystemStatus>({ phase: 'checking', labelKey: 'status.loadingDependencies' });

  const recheck = useCallback(async () => {
    setStatus({ phase: 'checking', labelKey: 'status.loadingDependencies' });
    let next: SystemStatus;
    try {
      next = statusFromReport(await CheckSystemDependencies());
    } catch (err) {
      next = statusFromFailure(errorText(err));
    }
    setStatus(next);
    return next;
  }, []);

  useEffect(() => {
    void recheck();
  }, [recheck]);

  const value = useMemo(() => ({ status, recheck }), [status, recheck]);
  return <SystemStatusContext.Provider value={value}>{children}</SystemStatusContext.Provider>;
}

export function useSystemStatus(): SystemStatusValue {
  const ctx = useContext(SystemStatusContext);
  if (!ctx) throw new Error('useSystemStatus outside SystemStatusProvider');
  return ctx;
}
