// Inspector panel "Timeline": the removals and focus keyframes as lists.
import { useState, type ReactNode } from 'react';
import { Trash2 } from 'lucide-react';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { DeleteConfirmations } from './DeleteConfirmations';
import { formatEditorTime } from '@/lib/format';
import type { FocusKeyframe, Removal } from '@/lib/cutEditorState';
import type { StepKind } from '@/lib/editorDocument';
import { SidePanelSection, PanelHeader } from './SidePanelSection';
import { useSidePanelSections } from './sidePanelSections';
import { EDITOR_FIXED } from './texts';

export function TimelinePanel(props: {
  removals: Removal[];
  /** A new list of removals; `step` names the undo step (default "change removals"). */
  onRemovalsChange(next: Removal[], step?: StepKind): void;
  keyframes: FocusKeyframe[];
  onKeyframesChange(next: FocusKeyframe[], step?: StepKind): void;
  /** The Tighten control, shown in its own section above the removals. */
  tighten?: ReactNode;
  /** Shown above the keyframe list (Auto-frame). */
  focusActions?: ReactNode;
}) {
  const t = useT();
  const { open, toggle } = useSidePanelSections('timeline');
  const [confirmRemoval, setConfirmRemoval] = useState<number | null>(null);
  const [confirmKeyframe, setConfirmKeyframe] = useState<number | null>(null);
  const { removals, keyframes } = props;
  return (
    <div>
      <PanelHeader title={t('cut.preview.panel.timeline')} subtitle={t('cut.preview.title')} />
      {props.tighten && (
        <SidePanelSection title={t('tighten.title')} tooltip={t('tighten.tooltip')} open={open.tighten === true} onToggle={() => toggle('tighten')}>
          {props.tighten}
        </SidePanelSection>
      )}
      <SidePanelSection
        title={t('cut.preview.track.removals')}
        count={removals.length}
        tooltip={t('cut.preview.tooltip.removals')}
        open={open.removals}
        onToggle={() => toggle('removals')}
      >
        {removals.length === 0 ? (
          <div className="rounded-md border border-dashed px-3 py-2 text-xs">
            <p className="font-medium">{EDITOR_FIXED.noRemovalsTitle}</p>
            <p className="text-muted-foreground">{EDITOR_FIXED.noRemovalsDesc}</p>
          </div>
        ) : (
          <ul className="space-y-1" data-testid="removal-list">
            {removals.map((r, i) => (
              <li
                key={`${r.startMs}-${r.endMs}`}
                className="flex items-center justify-between rounded-md bg-muted/50 px-2 py-1 font-mono text-xs"
                title={r.reason ? t(`tighten.reason.${r.reason}`) : undefined}
                data-reason={r.reason}
              >
                <span>
                  {formatEditorTime(r.startMs)} – {formatEditorTime(r.endMs)}
                  {r.reason && <span className="ml-1.5 font-sans text-[10px] text-muted-foreground">{t(`tighten.reason.${r.reason}`)}</span>}
                </span>
                <Button size="icon" variant="ghost" className="h-6 w-6" aria-label={t('cut.preview.cancelRemoval')} onClick={() => setConfirmRemoval(i)}>
                  <Trash2 />
                </Button>
              </li>
            ))}
          </ul>
        )}
      </SidePanelSection>
      <SidePanelSection
        title={t('cut.preview.focusBar.keyframes')}
        count={keyframes.length}
        tooltip={t('cut.preview.tooltip.focus')}
        open={open.focus}
        onToggle={() => toggle('focus')}
      >
        {props.focusActions}
        {keyframes.length === 0 ? (
          <div className="rounded-md border border-dashed px-3 py-2 text-xs">
            <p className="font-medium">{EDITOR_FIXED.noKeyframesTitle}</p>
            <p className="text-muted-foreground">{EDITOR_FIXED.noKeyframesDesc}</p>
          </div>
        ) : (
          <ul className="space-y-1" data-testid="keyframe-list">
            {keyframes.map((k, i) => (
              <li key={`${k.atMs}-${i}`} className="flex items-center gap-2 rounded-md bg-muted/50 px-2 py-1 font-mono text-xs">
                <span className="flex-1">{formatEditorTime(k.atMs)}</span>
                <span>{Math.round(k.x * 100)}%</span>
                <Button
                  size="sm"
                  variant="outline"
                  className="h-6 px-2 text-[11px]"
                  onClick={() =>
                    props.onKeyframesChange(keyframes.map((x, j) => (j === i ? { ...x, transition: x.transition === 'ease' ? 'snap' : 'ease' } : x)), 'keyframeTransition')
                  }
                >
                  {k.transition === 'ease' ? t('cut.preview.focus.transition.ease') : t('cut.preview.focus.transition.snap')}
                </Button>
                <Button size="icon" variant="ghost" className="h-6 w-6" aria-label={t('cut.preview.focusBar.deleteConfirm.title')} onClick={() => setConfirmKeyframe(i)}>
                  <Trash2 />
                </Button>
              </li>
            ))}
          </ul>
        )}
      </SidePanelSection>
      <DeleteConfirmations
        removals={removals}
        keyframes={keyframes}
        removalIndex={confirmRemoval}
        keyframeIndex={confirmKeyframe}
        onCloseRemoval={() => setConfirmRemoval(null)}
        onCloseKeyframe={() => setConfirmKeyframe(null)}
        onRemovalsChange={props.onRemovalsChange}
        onKeyframesChange={props.onKeyframesChange}
      />
    </div>
  );
}

const PLATFORMS: [string, string][] = [
  ['instagram', 'Instagram'],
  ['tiktok', 'TikTok'],
  ['youtube_shorts', 'YouTube Shorts'],
];

export function ExportPanel({ platforms, onChange }: { platforms: string[]; onChange(next: string[]): void }) {
  const t = useT();
  const { open, toggle } = useSidePanelSections('export');
  return (
    <div>
      <PanelHeader title={t('cut.preview.panel.export')} subtitle={t('cut.preview.panel.exportSubtitle')} />
      <SidePanelSection title={t('draft.panel.platformBarLabel')} tooltip={t('cut.preview.tooltip.platforms')} open={open.platforms} onToggle={() => toggle('platforms')}>
        {PLATFORMS.map(([id, label]) => (
          <label key={id} className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              className="h-4 w-4 accent-[hsl(var(--primary))]"
              checked={platforms.includes(id)}
              onChange={(e) => onChange(e.target.checked ? [...platforms, id] : platforms.filter((p) => p !== id))}
            />
            {label}
          </label>
        ))}
      </SidePanelSection>
    </div>
  );
}
