// A collapsible section of an inspector panel.
import type { ReactNode } from 'react';
import { ChevronDown, Info } from 'lucide-react';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/utils';

export function SidePanelSection(props: {
  title: string;
  open: boolean;
  onToggle(): void;
  tooltip?: string;
  count?: number;
  /** Extra control in the header (a switch, an add button); clicks on it do not toggle. */
  action?: ReactNode;
  children: ReactNode;
}) {
  return (
    <section className="border-b last:border-b-0">
      <div className="flex items-center gap-1 px-3 py-2">
        <button
          type="button"
          className="flex min-w-0 flex-1 items-center gap-1.5 text-left text-xs font-semibold uppercase tracking-wide text-muted-foreground hover:text-foreground"
          onClick={props.onToggle}
          aria-expanded={props.open}
        >
          <ChevronDown className={cn('h-3.5 w-3.5 shrink-0 transition-transform', !props.open && '-rotate-90')} />
          <span className="truncate">{props.title}</span>
          {props.count !== undefined && <span className="rounded bg-muted px-1.5 text-[10px] font-medium text-foreground">{props.count}</span>}
        </button>
        {props.tooltip && (
          <Tooltip content={props.tooltip}>
            <Info className="h-3.5 w-3.5 shrink-0 text-muted-foreground" aria-label={props.tooltip} />
          </Tooltip>
        )}
        {props.action}
      </div>
      {props.open && <div className="space-y-2 px-3 pb-3 text-sm">{props.children}</div>}
    </section>
  );
}

export function PanelHeader({ title, subtitle, action }: { title: string; subtitle: string; action?: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-2 border-b px-3 py-3">
      <div className="min-w-0">
        <h2 className="text-sm font-semibold">{title}</h2>
        <p className="text-xs text-muted-foreground">{subtitle}</p>
      </div>
      {action}
    </div>
  );
}
