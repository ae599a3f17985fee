// Whether the sidebar is collapsed, shared by the layout and the sidebar. A narrow window (a small
// one, or a large one zoomed to 200 %) starts with it collapsed, so the content keeps its width;
// the user's choice is kept per width, so widening the window again shows the sidebar as it was.
import { createContext, useCallback, useContext, useMemo, useState, useSyncExternalStore, type ReactNode } from 'react';

/** Below this CSS width the sidebar (220 px) would take a third of the content's room. */
const NARROW_QUERY = '(max-width: 767px)';

const SidebarContext = createContext<{ collapsed: boolean; setCollapsed: (v: boolean) => void }>({ collapsed: false, setCollapsed: () => {} });

function useNarrow(): boolean {
  return useSyncExternalStore(
    (onChange) => {
      const mq = window.matchMedia(NARROW_QUERY);
      mq.addEventListener('change', onChange);
      return () => mq.removeEventListener('change', onChange);
    },
    () => window.matchMedia(NARROW_QUERY).matches,
  );
}

export function SidebarLayoutProvider({ children }: { children: ReactNode }) {
  const narrow = useNarrow();
  const [choice, setChoice] = useState({ wide: false, narrow: true });
  const collapsed = narrow ? choice.narrow : choice.wide;
  const setCollapsed = useCallback((v: boolean) => setChoice((c) => (narrow ? { ...c, narrow: v } : { ...c, wide: v })), [narrow]);
  const value = useMemo(() => ({ collapsed, setCollapsed }), [collapsed, setCollapsed]);
  return <SidebarContext.Provider value={value}>{children}</SidebarContext.Provider>;
}

export const useSidebarLayout = () => useContext(SidebarContext);
