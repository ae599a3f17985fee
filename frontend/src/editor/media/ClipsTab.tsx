// The inspector's "Clips" tab: a compact lane and the list of clips, and the selected clip's fields.
import { useEffect, useState } from 'react';
import { Film } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { useT } from '@/stores/LocaleProvider';
import { formatEditorTime } from '@/lib/format';
import { baseName } from '@/lib/utils';
import { useMediaEditor } from './MediaEditorContext';
import { ClipTrack } from './MediaLanes';
import { ListRow } from './MediaTab';
import { EffectSelect, Slider, percent } from './PanelParts';
import { SidePanelSection, PanelHeader } from '../SidePanelSection';
import { useSidePanelSections } from '../sidePanelSections';
import { applyClipEffect, applyClipField, clipFieldLimits, clipFieldValue, clipFileMs, type ClipField } from './clipFields';
import type { VideoOverlay } from './types';

export function ClipsTab() {
  const media = useMediaEditor();
  const t = useT();
  const sections = useSidePanelSections('clips');
  const clips = media.lists.videoOverlays;
  const selected = media.selection?.kind === 'clip' ? clips.find((c) => c.id === media.selection?.id) : undefined;

  return (
    <div className="flex flex-col" data-testid="clips-tab">
      <PanelHeader
        title={t('cut.preview.panel.clips')}
        subtitle={t('cut.preview.panel.clipsSubtitle')}
        action={
          <Button type="button" size="sm" variant="outline" onClick={media.addClip}>
            <Film />
            {t('cut.preview.clips.add')}
          </Button>
        }
      />
      <SidePanelSection open={sections.open.list} onToggle={() => sections.toggle('list')} title={t('cut.preview.section.clipsList')} tooltip={t('cut.preview.tooltip.clips')} count={clips.length}>
        {media.clipError && (
          <p className="rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-xs text-destructive" role="alert">
            {media.clipError}
          </p>
        )}
        <ClipTrack compact />
        {clips.length === 0 ? (
          <div className="rounded-md border border-dashed px-3 py-4 text-center text-xs">
            <p className="font-medium">{t('cut.preview.clips.empty.title')}</p>
            <p className="mt-1 text-muted-foreground">{t('cut.preview.clips.empty.desc')}</p>
            <Button type="button" size="sm" variant="outline" className="mt-3" onClick={media.addClip}>
              {t('cut.preview.clips.add')}
            </Button>
          </div>
        ) : (
          <ul className="space-y-1">
            {clips.map((c) => (
              <li key={c.id}>
                <ListRow
                  selected={selected?.id === c.id}
                  onSelect={() => media.select({ kind: 'clip', id: c.id })}
                  onRemove={() => media.removeClip(c.id)}
                  removeLabel={t('cut.preview.clips.remove')}
                >
                  <span className="truncate">{baseName(c.filePath)}</span>
                  <span className="ml-auto shrink-0 tabular-nums text-muted-foreground">
                    {formatEditorTime(c.timelineStartMs)} · {(c.durationMs / 1000).toFixed(1)}s
                  </span>
                </ListRow>
              </li>
            ))}
          </ul>
        )}
      </SidePanelSection>
      {selected && (
        <SidePanelSection open={sections.open.selected} onToggle={() => sections.toggle('selected')} title={t('cut.preview.section.clipSelected')}>
          <SelectedClip clip={selected} />
        </SidePanelSection>
      )}
    </div>
  );
}

function SelectedClip({ clip }: { clip: VideoOverlay }) {
  const media = useMediaEditor();
  const t = useT();
  const rangeMs = media.durMs;
  const set = (field: ClipField, value: number) => media.updateClip(clip.id, applyClipField(clip, field, value, rangeMs));
  const fileMs = clipFileMs(clip);
  const field = (label: string, name: ClipField) => (
    <ClampedNumber key={name} label={label} value={clipFieldValue(clip, name)} limits={clipFieldLimits(clip, name, rangeMs)} onCommit={(v) => set(name, v)} />
  );
  return (
    <div className="space-y-2" data-testid="selected-clip">
      {field(t('cut.preview.clips.timelineStart'), 'timelineStartMs')}
      {field(t('cut.preview.clips.sourceOffset'), 'sourceOffsetMs')}
      {field(fileMs ? t('cut.preview.clips.duration', { max: fileMs }) : t('cut.preview.clips.durationUnknownMax'), 'durationMs')}
      <Slider label={t('cut.preview.clips.volume')} value={clip.volume} min={0} max={1} step={0.01} display={percent(clip.volume)} onChange={(v) => set('volume', v)} />
      <Slider label={t('cut.preview.overlay.opacity')} value={clip.opacity} min={0} max={1} step={0.01} display={percent(clip.opacity)} onChange={(v) => set('opacity', v)} />
      {field(t('cut.preview.clips.layer'), 'zIndex')}
      <div className="grid grid-cols-2 gap-2">
        {field('X', 'xPercent')}
        {field('Y', 'yPercent')}
        {field(t('cut.preview.clips.width'), 'widthPercent')}
        {field(t('cut.preview.clips.height'), 'heightPercent')}
      </div>
      <div className="grid grid-cols-2 gap-2">
        <EffectSelect label={t('cut.preview.clips.effectIn')} value={clip.effectIn} onChange={(v) => media.updateClip(clip.id, applyClipEffect(clip, 'effectIn', v))} />
        <EffectSelect label={t('cut.preview.clips.effectOut')} value={clip.effectOut} onChange={(v) => media.updateClip(clip.id, applyClipEffect(clip, 'effectOut', v))} />
      </div>
      {field(t('cut.preview.clips.effectDuration'), 'effectDurMs')}
    </div>
  );
}

/** A number field: values inside the limits apply as typed; leaving the field or Enter clamps. */
function ClampedNumber({ label, value, limits, onCommit }: { label: string; value: number; limits: { min: number; max: number; step: number }; onCommit(v: number): void }) {
  const [text, setText] = useState(String(value));
  const [editing, setEditing] = useState(false);
  useEffect(() => {
    if (!editing) setText(String(value));
  }, [value, editing]);

  const commit = () => {
    setEditing(false);
    const n = Number(text);
    if (text.trim() !== '' && Number.isFinite(n)) onCommit(n);
    else setText(String(value));
  };
  return (
    <label className="block text-xs">
      <span>{label}</span>
      <input
        type="number"
        aria-label={label}
        className="mt-1 h-8 w-full rounded-md border border-input bg-background px-2 text-xs tabular-nums"
        min={limits.min}
        max={Number.isFinite(limits.max) ? limits.max : undefined}
        step={limits.step}
        value={text}
        onFocus={() => setEditing(true)}
        onChange={(e) => {
          setText(e.target.value);
          const n = Number(e.target.value);
          if (e.target.value.trim() !== '' && Number.isFinite(n) && n >= limits.min && n <= limits.max) onCommit(n);
        }}
        onBlur={commit}
        onKeyDown={(e) => {
          if (e.key === 'Enter') (e.target as HTMLInputElement).blur();
        }}
      />
    </label>
  );
}
