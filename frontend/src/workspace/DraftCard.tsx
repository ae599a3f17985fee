import { memo } from 'react';
import { Play, Star } from 'lucide-react';
import { Badge } from '@/components/ui/badge';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Progress } from '@/components/ui/progress';
import { Spinner } from '@/components/ui/spinner';
import { Tooltip } from '@/components/ui/tooltip';
import { TimeLeftText } from '@/components/TimeLeftText';
import { formatMinSec } from '@/lib/format';
import { cn } from '@/lib/utils';
import type { CardRenderState } from '@/lib/workspace/render';
import type { CutRow } from '@/lib/workspace/rows';
import { scoreReasonText } from '@/lib/workspace/scoreReason';
import { useLocale, useT } from '@/stores/LocaleProvider';
import { DescriptionEditor } from './DescriptionEditor';
import { FrameThumbnail } from './FrameThumbnail';
import { Switch } from './Switch';

interface Props {
  row: CutRow;
  sourcePath: string;
  previewBase: string;
  effectStart: string;
  effectEnd: string;
  render: CardRenderState;
  /** How far the job rendering this card is, when it reported it. */
  progress?: { percent: number | null; timeLeftMs: number | null; timeLeftAt?: number } | null;
  /** Focus keyframes are being proposed before the render starts. */
  framing?: boolean;
  /** The last render from this card used proposed focus keyframes. */
  autoFramed?: boolean;
  /** Focus x at the clip's start (0 to 1): the picture shows that crop instead of the centre. */
  focusX?: number;
  selected: boolean;
  selectDisabled: boolean;
  renderDisabled: boolean;
  /** What the card asks of its list; the same object across renders, so unchanged cards skip rendering. */
  actions: DraftCardActions;
}

export interface DraftCardActions {
  select(row: CutRow, on: boolean): void;
  open(row: CutRow): void;
  update(row: CutRow, next: CutRow): void;
  render(row: CutRow): void;
}

export function renderButtonLabel(render: CardRenderState, renderCount: number): string {
  if (render.status === 'rendering') return 'draft.card.rendering';
  if (render.status === 'error') return 'draft.card.retry';
  if (renderCount > 0) return 'draft.card.renderAgain';
  return 'draft.card.renderButton';
}

/** One draft; it renders again only when its own props change (a scrolled list mounts new cards
 *  without rendering the others again). */
export const DraftCard = memo(function DraftCard({ row, sourcePath, previewBase, effectStart, effectEnd, render, progress, framing, autoFramed, focusX, selected, selectDisabled, renderDisabled, actions }: Props) {
  const t = useT();
  const onOpen = () => actions.open(row);
  const onUpdate = (next: CutRow) => actions.update(row, next);
  const rendering = render.status === 'rendering';
  const times = `${formatMinSec(row.startMs)} – ${formatMinSec(row.endMs)}`;
  const title = row.contextTitle || times;

  return (
    <article
      data-testid="draft-card"
      tabIndex={0}
      aria-label={title}
      aria-keyshortcuts="Enter"
      aria-busy={rendering}
      onClick={() => !rendering && onOpen()}
      onKeyDown={(e) => {
        if (e.target !== e.currentTarget || rendering) return;
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onOpen();
        }
      }}
      className={cn(
        'group relative flex cursor-pointer flex-col gap-2 rounded-xl border bg-card p-3 shadow-sm transition-colors hover:border-primary/50 focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring',
        selected && 'border-primary ring-1 ring-primary',
        rendering && 'cursor-default',
      )}
    >
      <div className="relative mx-auto w-full max-w-[120px]">
        <FrameThumbnail base={previewBase} path={sourcePath} ms={row.startMs} focusX={focusX} effectStart={effectStart} effectEnd={effectEnd} />
        {!rendering && (
          <span className="pointer-events-none absolute inset-0 flex items-center justify-center rounded-md bg-black/0 opacity-0 transition-all group-hover:bg-black/30 group-hover:opacity-100">
            <Play className="h-8 w-8 text-white drop-shadow" />
          </span>
        )}
        {rendering && (
          <span className="absolute inset-0 flex items-center justify-center rounded-md bg-black/40">
            <Spinner className="h-6 w-6 text-white" />
          </span>
        )}
      </div>
      <span
        className={cn('absolute left-3 top-3 transition-opacity', selected ? 'opacity-100' : 'opacity-0 group-hover:opacity-100 group-focus-within:opacity-100')}
        onClick={(e) => e.stopPropagation()}
      >
        <Checkbox checked={selected} disabled={selectDisabled} onCheckedChange={(v) => actions.select(row, v === true)} aria-label={t('cut.modal.mergeSelect')} className="bg-background" />
      </span>
      <button
        type="button"
        aria-label={t(row.isFavorite ? 'draft.card.unfavorite' : 'draft.card.favorite')}
        aria-pressed={row.isFavorite}
        onClick={(e) => {
          e.stopPropagation();
          onUpdate({ ...row, isFavorite: !row.isFavorite });
        }}
        className="absolute right-2 top-2 rounded-full bg-background/80 p-1.5 shadow-sm hover:bg-background"
      >
        <Star className={cn('h-4 w-4', row.isFavorite ? 'fill-favourite text-favourite' : 'text-muted-foreground')} />
      </button>
      <div className="min-w-0">
        <h3 className="line-clamp-2 break-words text-sm font-semibold leading-snug" title={title}>
          {title}
        </h3>
        {row.contextTitle && <p className="font-mono text-[11px] text-muted-foreground">{times}</p>}
      </div>
      <DescriptionEditor value={row.description ?? ''} placeholder={t('draft.card.descriptionPlaceholder')} onChange={(text) => onUpdate({ ...row, description: text })} />
      <div className="flex flex-wrap gap-1">
        {row.score !== undefined && <ScoreBadge score={row.score} reason={row.reason} />}
        {row.renderCount > 0 ? <Badge variant="success">{t('draft.card.alreadyRendered')}</Badge> : <Badge variant="secondary">{t('draft.card.badge')}</Badge>}
        {rendering && <Badge>{framing ? t('reframe.framing') : t('draft.card.renderingBadge')}</Badge>}
        {autoFramed && !framing && (
          <Badge variant="outline" data-testid="auto-framed-badge">
            {t('reframe.badge')}
          </Badge>
        )}
      </div>
      {rendering && progress && (
        <div className="space-y-1" data-testid="card-progress">
          <Progress value={progress.percent ?? 0} indeterminate={progress.percent == null} />
          <p className="flex justify-between gap-2 font-mono text-[11px] text-muted-foreground">
            <span>{progress.percent == null ? '…' : `${progress.percent}%`}</span>
            <TimeLeftText progress={progress} />
          </p>
        </div>
      )}
      {render.status === 'error' && (
        <p className="line-clamp-4 break-words text-xs text-destructive" role="alert" title={render.error}>
          {render.error}
        </p>
      )}
      <div className="mt-auto space-y-2" onClick={(e) => e.stopPropagation()}>
        <label className="flex items-center justify-between gap-2 text-xs">
          <span>{t('draft.card.burnSubtitles')}</span>
          <Switch checked={row.burnSubtitles} onCheckedChange={(v) => onUpdate({ ...row, burnSubtitles: v })} aria-label={t('draft.card.burnSubtitles')} />
        </label>
        <Button size="sm" className="w-full" variant={render.status === 'error' ? 'outline' : 'default'} disabled={rendering || renderDisabled} onClick={() => actions.render(row)}>
          {rendering && <Spinner />}
          {t(renderButtonLabel(render, row.renderCount))}
        </Button>
      </div>
    </article>
  );
});

/** The suggester's score; its reason, in the reader's language, shows on hover and focus. */
function ScoreBadge({ score, reason: stored }: { score: number; reason?: string }) {
  const { locale, t } = useLocale();
  const reason = scoreReasonText(stored, locale);
  const tone = score >= 70 ? 'bg-success/15 text-success' : score >= 40 ? 'bg-warning/15 text-warning' : 'bg-muted text-muted-foreground';
  const label = t('draft.card.score', { score });
  const badge = (
    <span
      data-testid="score-badge"
      tabIndex={0}
      aria-label={reason ? `${label}: ${reason}` : label}
      onClick={(e) => e.stopPropagation()}
      className={cn('inline-flex items-center rounded-md px-1.5 py-0.5 font-mono text-[11px] font-semibold focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring', tone)}
    >
      {score}
    </span>
  );
  return reason ? <Tooltip content={<span className="block max-w-[240px]">{reason}</span>}>{badge}</Tooltip> : badge;
}
