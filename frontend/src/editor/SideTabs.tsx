// The inspector column: icon tabs with badges and digit shortcuts, and the chosen tab's panel.
import type { ReactNode } from 'react';
import type { LucideIcon } from 'lucide-react';
import { Tooltip } from '@/components/ui/tooltip';
import { INSPECTOR_WIDTH_REM } from '@/lib/editorPresence';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import type { InspectorTab } from './sidePanelSections';
import { useShortcutKeys } from '@/player/useShortcutKeys';

export interface InspectorTabInfo {
  id: InspectorTab;
  label: string;
  icon: LucideIcon;
  badge: number;
  disabled?: boolean;
  hint?: string;
}

/** Digits 1 to 5 without modifiers, outside form fields, pick the tab at that position, as its
 *  tooltip says; a disabled tab's digit does nothing. */
function useDigitShortcuts(tabs: InspectorTabInfo[], onTab: (id: InspectorTab) => void) {
  useShortcutKeys((e) => {
    if (e.shiftKey || !/^[1-5]$/.test(e.key)) return false;
    const pick = tabs[Number(e.key) - 1];
    if (pick && !pick.disabled) onTab(pick.id);
    return false;
  });
}

export function Inspector({ tabs, tab, onTab, children }: { tabs: InspectorTabInfo[]; tab: InspectorTab; onTab(id: InspectorTab): void; children: ReactNode }) {
  useDigitShortcuts(tabs, onTab);
  const t = useT();
  return (
    <aside className="flex shrink-0 border-l" style={{ width: `${INSPECTOR_WIDTH_REM}rem` }} aria-label={t('cut.preview.inspector')}>
      <nav className="flex w-12 shrink-0 flex-col items-center gap-1 border-r py-2" role="tablist">
        {tabs.map((x, i) => {
          const Icon = x.icon;
          return (
            <Tooltip key={x.id} side="left" content={x.disabled ? x.hint : `${x.label} (${i + 1})`}>
              <span>
                <button
                  type="button"
                  role="tab"
                  aria-selected={tab === x.id}
                  // The badge's count is part of the name, as it is of what the tab shows.
                  aria-label={x.badge > 0 ? `${x.label} ${x.badge > 9 ? '9+' : x.badge}` : x.label}
                  // A tab that cannot open stays reachable by pointer and keyboard, so that its
                  // tooltip can say why.
                  aria-disabled={x.disabled || undefined}
                  aria-description={x.disabled ? x.hint : undefined}
                  onClick={() => !x.disabled && onTab(x.id)}
                  className={cn(
                    'relative flex h-9 w-9 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground aria-disabled:cursor-not-allowed aria-disabled:opacity-40 aria-disabled:hover:bg-transparent',
                    tab === x.id && 'bg-accent text-foreground',
                  )}
                >
                  <Icon className="h-4 w-4" />
                  {x.badge > 0 && (
                    <span className="absolute -right-1 -top-1 min-w-4 rounded-full bg-primary px-1 text-[9px] font-semibold leading-4 text-primary-foreground">
                      {x.badge > 9 ? '9+' : x.badge}
                    </span>
                  )}
                </button>
              </span>
            </Tooltip>
          );
        })}
      </nav>
      <div className="min-w-0 flex-1 overflow-y-auto" role="tabpanel">
        {children}
      </div>
    </aside>
  );
}
