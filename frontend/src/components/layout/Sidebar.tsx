import { Link } from 'react-router';
import { Home, ListVideo, PanelLeftClose, PanelLeftOpen, Settings, Scissors } from 'lucide-react';
import type { ComponentType } from 'react';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { useSidebarLayout } from '@/stores/SidebarLayoutProvider';
import { useActiveTranscriptions } from '@/stores/ActiveTranscriptionsProvider';
import { useCutJobs } from '@/stores/CutJobsProvider';
import { Tooltip } from '../ui/tooltip';

export type NavKey = 'home' | 'transcriptions' | 'settings' | null;

function NavItem({ to, icon: Icon, label, active, collapsed, testId }: { to: string; icon: ComponentType<{ className?: string }>; label: string; active: boolean; collapsed: boolean; testId: string }) {
  const link = (
    <Link
      to={to}
      data-testid={testId}
      aria-current={active ? 'page' : undefined}
      className={cn(
        'flex h-9 items-center gap-3 rounded-lg px-2.5 text-sm font-medium transition-colors',
        active ? 'bg-primary/12 text-primary bg-primary/10' : 'text-muted-foreground hover:bg-accent hover:text-foreground',
        collapsed && 'justify-center px-0',
      )}
    >
      <Icon className="h-[18px] w-[18px] shrink-0" />
      {!collapsed && <span className="truncate">{label}</span>}
    </Link>
  );
  return collapsed ? <Tooltip content={label} side="right">{link}</Tooltip> : link;
}

export function Sidebar({ active }: { active: NavKey }) {
  const t = useT();
  const { collapsed, setCollapsed } = useSidebarLayout();
  const { running } = useActiveTranscriptions();
  const { active: cutJobs } = useCutJobs();
  // The light is green only while nothing runs; work in progress shows in the accent colour.
  const busy = running.some((r) => r.status === 'transcribing') || Object.keys(cutJobs).length > 0;
  const lightLabel = busy ? t('nav.working') : t('nav.standby');
  return (
    <aside
      className={cn('flex shrink-0 flex-col border-r bg-sidebar transition-[width] duration-200 ease-out', collapsed ? 'w-[60px]' : 'w-[220px]')}
      data-testid="sidebar"
    >
      <div className={cn('flex h-16 items-center gap-2.5 px-3', collapsed && 'justify-center px-0')}>
        <Link to="/" className="flex min-w-0 items-center gap-2.5">
          <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-xl bg-gradient-to-br from-primary to-accent-3 text-primary-foreground shadow-md shadow-primary/20">
            <Scissors className="h-[18px] w-[18px] -rotate-45 text-white" />
          </span>
          {!collapsed && (
            <span className="min-w-0">
              <span className="block truncate text-[15px] font-bold tracking-tight">Brisklet</span>
              <span className="block truncate text-[11px] text-muted-foreground">{t('nav.videoWorkflow')}</span>
            </span>
          )}
        </Link>
      </div>
      <div className="px-3 pb-2">
        <Tooltip content={collapsed ? t('nav.expandMenu') : ''} side="right">
          <button
            onClick={() => setCollapsed(!collapsed)}
            aria-label={collapsed ? t('nav.expandMenu') : t('nav.collapseMenu')}
            className={cn('flex h-8 w-full items-center gap-2 rounded-md px-2 text-xs text-muted-foreground hover:bg-accent hover:text-foreground', collapsed && 'justify-center px-0')}
          >
            {collapsed ? <PanelLeftOpen className="h-4 w-4" /> : <PanelLeftClose className="h-4 w-4" />}
            {!collapsed && t('nav.collapseMenu')}
          </button>
        </Tooltip>
      </div>
      <nav className="flex flex-1 flex-col gap-1 px-3">
        {!collapsed && <p className="px-2.5 pb-1 pt-2 font-mono text-[10px] font-medium uppercase tracking-[0.14em] text-muted-foreground">{t('nav.groupNav')}</p>}
        <NavItem to="/" icon={Home} label={t('nav.home')} active={active === 'home'} collapsed={collapsed} testId="nav-home" />
        <NavItem to="/history" icon={ListVideo} label={t('nav.transcriptions')} active={active === 'transcriptions'} collapsed={collapsed} testId="nav-history" />
        <div className="flex-1" />
        {!collapsed && <p className="px-2.5 pb-1 font-mono text-[10px] font-medium uppercase tracking-[0.14em] text-muted-foreground">{t('nav.groupSys')}</p>}
        <NavItem to="/settings" icon={Settings} label={t('nav.settings')} active={active === 'settings'} collapsed={collapsed} testId="nav-settings" />
        <div
          className={cn('mb-3 mt-2 flex items-center gap-2 px-2.5 text-[11px] text-muted-foreground', collapsed && 'justify-center px-0')}
          role="status"
          title={lightLabel}
          data-testid="work-light"
          data-busy={busy ? 'true' : 'false'}
        >
          <span className="relative flex h-2 w-2" aria-hidden>
            <span className={cn('absolute inline-flex h-full w-full animate-ping rounded-full', busy ? 'bg-warning/60' : 'bg-success/60')} />
            <span className={cn('relative inline-flex h-2 w-2 rounded-full', busy ? 'bg-warning' : 'bg-success')} />
          </span>
          {collapsed ? <span className="sr-only">{lightLabel}</span> : lightLabel}
        </div>
      </nav>
    </aside>
  );
}
