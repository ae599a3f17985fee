// The inspector's "Media" tab: audio tracks with their volume, images with effects and opacity.
import { ImagePlus, Music, Plus, X } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Tooltip } from '@/components/ui/tooltip';
import { useT } from '@/stores/LocaleProvider';
import { formatMinSec } from '@/lib/format';
import { baseName, cn } from '@/lib/utils';
import { useMediaEditor } from './MediaEditorContext';
import { KEEP_IMAGE_SELECTION } from './OverlayLayer';
import { EffectSelect, Slider, percent } from './PanelParts';
import { SidePanelSection, PanelHeader } from '../SidePanelSection';
import { useSidePanelSections } from '../sidePanelSections';
import { isOverlayEffect } from './types';

export function MediaTab() {
  const media = useMediaEditor();
  const t = useT();
  const sections = useSidePanelSections('media');
  const { audioTracks, imageOverlays } = media.lists;
  const selectedTrack = media.selection?.kind === 'track' ? audioTracks.find((x) => x.id === media.selection?.id) : undefined;

  return (
    <div className="flex flex-col" data-testid="media-tab" {...{ [KEEP_IMAGE_SELECTION]: '' }}>
      <PanelHeader title={t('cut.preview.panel.media')} subtitle={t('cut.preview.panel.mediaSubtitle')} />
      {media.mediaError && (
        <p className="mx-4 mt-3 rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-xs text-destructive" role="alert">
          {media.mediaError}
        </p>
      )}
      <SidePanelSection open={sections.open.audio} onToggle={() => sections.toggle('audio')}
        title={t('cut.preview.track.audio')}
        tooltip={t('cut.preview.tooltip.audio')}
        count={audioTracks.length}
        action={<AddButton label={t('cut.preview.audio.addTrack')} icon={<Music />} onClick={media.addTrack} />}
      >
        <ul className="space-y-1">
          {audioTracks.map((track) => (
            <li key={track.id}>
              <ListRow
                selected={selectedTrack?.id === track.id}
                onSelect={() => media.select({ kind: 'track', id: track.id })}
                onRemove={() => media.removeTrack(track.id)}
                removeLabel={t('cut.preview.audio.deleteTrack')}
              >
                <span className="truncate">{baseName(track.path)}</span>
                <span className="ml-auto shrink-0 tabular-nums text-muted-foreground">
                  {track.fileDurationSec && track.fileDurationSec > 0 ? formatMinSec(track.fileDurationSec * 1000) : '--:--'}
                </span>
              </ListRow>
            </li>
          ))}
        </ul>
        {selectedTrack && (
          <Slider
            label="Volume"
            value={selectedTrack.volume}
            min={0}
            max={1}
            step={0.01}
            display={percent(selectedTrack.volume)}
            onChange={(v) => media.updateTrack(selectedTrack.id, { volume: v })}
          />
        )}
      </SidePanelSection>
      <SidePanelSection open={sections.open.images} onToggle={() => sections.toggle('images')}
        title={t('cut.preview.section.images')}
        tooltip={t('cut.preview.tooltip.images')}
        count={imageOverlays.length}
        action={<AddButton label={t('cut.preview.images.add')} icon={<ImagePlus />} onClick={media.addImage} />}
      >
        {imageOverlays.length === 0 ? (
          <div className="rounded-md border border-dashed px-3 py-4 text-center text-xs">
            <p className="font-medium">{t('cut.preview.images.empty.title')}</p>
            <p className="mt-1 text-muted-foreground">{t('cut.preview.images.empty.desc')}</p>
          </div>
        ) : (
          <ul className="space-y-1">
            {imageOverlays.map((o) => {
              const selected = media.selection?.kind === 'image' && media.selection.id === o.id;
              return (
                <li key={o.id} className={cn('rounded-md', selected && 'bg-accent/50 pb-2')}>
                  <ListRow
                    selected={selected}
                    onSelect={() => media.select(selected ? null : { kind: 'image', id: o.id })}
                    onRemove={() => media.removeImage(o.id)}
                    removeLabel={t('cut.preview.images.remove')}
                  >
                    <span className="min-w-0 flex-1 truncate">{baseName(o.filePath)}</span>
                  </ListRow>
                  {selected && (
                    <div className="space-y-2 px-2 pt-1">
                      <div className="grid grid-cols-2 gap-2">
                        <EffectSelect label={t('cut.preview.overlay.in')} value={o.effectIn} onChange={(v) => isOverlayEffect(v) && media.updateImage(o.id, { effectIn: v })} />
                        <EffectSelect label={t('cut.preview.overlay.out')} value={o.effectOut} onChange={(v) => isOverlayEffect(v) && media.updateImage(o.id, { effectOut: v })} />
                      </div>
                      <Slider
                        label={t('cut.preview.overlay.opacity')}
                        value={o.opacity}
                        min={0}
                        max={1}
                        step={0.05}
                        display={percent(o.opacity)}
                        onChange={(v) => media.updateImage(o.id, { opacity: v })}
                      />
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        )}
      </SidePanelSection>
    </div>
  );
}

export function AddButton({ label, icon, onClick }: { label: string; icon?: React.ReactNode; onClick(): void }) {
  return (
    <Tooltip content={label}>
      <Button type="button" size="icon" variant="ghost" className="h-7 w-7" aria-label={label} onClick={onClick}>
        {icon ?? <Plus />}
      </Button>
    </Tooltip>
  );
}

/** A list entry: the row selects it (a toggle button), the cross beside it removes it. Two
 *  sibling buttons, so neither holds the other. */
export function ListRow({ selected, onSelect, onRemove, removeLabel, children }: { selected: boolean; onSelect(): void; onRemove(): void; removeLabel: string; children: React.ReactNode }) {
  return (
    <div className={cn('flex items-center gap-2 rounded-md px-2 py-1.5 text-xs hover:bg-accent', selected && 'bg-accent')}>
      <button type="button" aria-pressed={selected} className="flex min-w-0 flex-1 items-center gap-2 rounded text-left" onClick={onSelect}>
        {children}
      </button>
      <button
        type="button"
        aria-label={removeLabel}
        title={removeLabel}
        className="shrink-0 rounded p-0.5 text-muted-foreground hover:text-destructive"
        onClick={onRemove}
      >
        <X className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
