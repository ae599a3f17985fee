// Which inspector sections are open, per tab, kept in local storage.
import { useCallback, useState } from 'react';

export type InspectorTab = 'timeline' | 'media' | 'clips' | 'captions' | 'export';

const DEFAULTS: Record<InspectorTab, Record<string, boolean>> = {
  timeline: { removals: true, focus: true },
  media: { audio: true, images: true },
  clips: { list: true, selected: true },
  captions: { timing: true, typography: true, appearance: true, shadow: false, words: true, animation: false, box: false, advanced: false },
  export: { platforms: true },
};

export const inspectorKey = (tab: InspectorTab) => `brisklet:inspector:expanded:${tab}`;

export function readSections(tab: InspectorTab): Record<string, boolean> {
  const out = { ...DEFAULTS[tab] };
  try {
    const raw = JSON.parse(localStorage.getItem(inspectorKey(tab)) ?? 'null');
    if (raw && typeof raw === 'object' && !Array.isArray(raw)) {
      for (const [k, v] of Object.entries(raw)) if (typeof v === 'boolean') out[k] = v;
    }
  } catch {
    // unreadable: defaults
  }
  return out;
}

export function useSidePanelSections(tab: InspectorTab) {
  const [open, setOpen] = useState(() => readSections(tab));
  const toggle = useCallback((id: string, next?: boolean) => {
    setOpen((cur) => {
      const value = { ...cur, [id]: next ?? !cur[id] };
      try {
        localStorage.setItem(inspectorKey(tab), JSON.stringify(value));
      } catch {
        // ignored
      }
      return value;
    });
  }, [tab]);
  return { open, toggle };
}
