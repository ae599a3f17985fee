// Inspector section "Word highlight": the caption mode, the lit word's colour and box, the words
// shown at once in pop mode, and a live sample that loops through the words as the mode draws them.
import { useEffect, useState } from 'react';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { CAPTION_MODES, SAMPLE_WORDS, sampleLooks, type CaptionMode } from '@/lib/wordCaptions';
import type { CaptionStyle } from './lib/captionStyle';
import { parseCaptionColor } from './lib/captions';
import { SidePanelSection } from './SidePanelSection';

const SAMPLE_STEP_MS = 600;

function useSampleStep(running: boolean): number {
  const [step, setStep] = useState(0);
  useEffect(() => {
    if (!running) return;
    const timer = setInterval(() => setStep((s) => (s + 1) % SAMPLE_WORDS), SAMPLE_STEP_MS);
    return () => clearInterval(timer);
  }, [running]);
  return step;
}

function CaptionSample({ style, step }: { style: CaptionStyle; step: number }) {
  const t = useT();
  const words = t('cut.preview.caption.sampleText').split(/\s+/).slice(0, SAMPLE_WORDS);
  const base = parseCaptionColor(style.fontColor, 'rgb(255, 255, 255)').css;
  const lit = parseCaptionColor(style.highlightColor, 'rgb(0, 255, 255)').css;
  const box = style.highlightBoxColor ? parseCaptionColor(style.highlightBoxColor, 'transparent') : null;
  const looks = sampleLooks(style.captionMode, step, style.wordsOnScreen);
  return (
    <div
      data-testid="caption-sample"
      data-mode={style.captionMode}
      // A picture of the look: read out as one named image, not as words to check for contrast.
      role="img"
      aria-label={t('cut.preview.caption.sample')}
      className="flex h-12 items-center justify-center gap-1.5 rounded-md bg-neutral-800 px-2 text-sm font-bold"
      style={{ fontFamily: `${JSON.stringify(style.fontFamily)}, Impact, sans-serif`, textTransform: style.uppercase ? 'uppercase' : 'none' }}
    >
      {looks.map(({ index, look, shown }) =>
        shown && words[index] ? (
          <span
            key={index}
            data-look={look}
            aria-hidden
            className="rounded px-0.5 transition-transform duration-150"
            style={{
              color: look === 'base' ? base : lit,
              backgroundColor: look !== 'base' && box ? box.css : undefined,
              transform: look === 'popped' ? 'scale(1.25)' : undefined,
              // An outline drawn as shadows: a stroke would count as the text's colour for contrast checks.
              textShadow: '-1px -1px 0 #000, 1px -1px 0 #000, -1px 1px 0 #000, 1px 1px 0 #000',
            }}
          >
            {words[index]}
          </span>
        ) : null,
      )}
    </div>
  );
}

/** The mode buttons, the lit word's colour and box, pop mode's word count and the live sample;
 *  the sample loops while `animate` is on. */
export function CaptionModeControls(props: { style: CaptionStyle; disabled: boolean; animate: boolean; onChange(patch: Partial<CaptionStyle>): void }) {
  const t = useT();
  const { style, disabled, onChange: set } = props;
  const step = useSampleStep(props.animate && style.captionMode !== 'classic');
  const modeLabel = (m: CaptionMode) => t(`cut.preview.captionMode.${m}`);
  const wordMode = style.captionMode !== 'classic';
  const hex = (v: string, fallback: string) => parseCaptionColor(v, '').hex ?? fallback;
  const rowClass = 'grid grid-cols-[6.5rem_1fr] items-center gap-2 text-xs';
  return (
    <>
      <div className="grid grid-cols-4 gap-1" role="group" aria-label={t('cut.preview.section.words')}>
        {CAPTION_MODES.map((m) => (
          <Button key={m} size="sm" aria-pressed={style.captionMode === m} variant={style.captionMode === m ? 'default' : 'outline'} className="h-7 px-1 text-xs" disabled={disabled} onClick={() => set({ captionMode: m })}>
            {modeLabel(m)}
          </Button>
        ))}
      </div>
      <label className={rowClass}>
        <span className="truncate text-muted-foreground">{t('cut.preview.caption.highlightColor')}</span>
        <input type="color" aria-label={t('cut.preview.caption.highlightColor')} className="h-7 w-10 cursor-pointer rounded border bg-background" value={hex(style.highlightColor, '#00ffff')} disabled={disabled || !wordMode} onChange={(e) => set({ highlightColor: e.target.value })} />
      </label>
      <label className={rowClass}>
        <span className="truncate text-muted-foreground">{t('cut.preview.caption.highlightBox')}</span>
        <span className="flex items-center gap-2">
          <input type="checkbox" aria-label={t('cut.preview.caption.highlightBox')} checked={style.highlightBoxColor !== ''} disabled={disabled || !wordMode} onChange={(e) => set({ highlightBoxColor: e.target.checked ? '#000000' : '' })} />
          {style.highlightBoxColor !== '' && (
            <input type="color" aria-label={`${t('cut.preview.caption.highlightBox')} ${t('cut.preview.caption.highlightColor')}`} className="h-7 w-10 cursor-pointer rounded border bg-background" value={hex(style.highlightBoxColor, '#000000')} disabled={disabled} onChange={(e) => set({ highlightBoxColor: e.target.value })} />
          )}
        </span>
      </label>
      {style.captionMode === 'pop' && (
        <label className={rowClass}>
          <span className="truncate text-muted-foreground">{t('cut.preview.caption.wordsOnScreen')}</span>
          <input type="number" aria-label={t('cut.preview.caption.wordsOnScreen')} className="h-7 w-14 rounded border bg-background px-1 text-right font-mono text-xs" min={1} max={3} value={style.wordsOnScreen} disabled={disabled} onChange={(e) => {
            const v = Math.round(Number(e.target.value));
            if (Number.isFinite(v) && v >= 1 && v <= 3) set({ wordsOnScreen: v });
          }} />
        </label>
      )}
      <CaptionSample style={style} step={step} />
    </>
  );
}

export function CaptionModeSection(props: { style: CaptionStyle; disabled: boolean; open: boolean; onToggle(): void; onChange(patch: Partial<CaptionStyle>): void }) {
  const t = useT();
  return (
    <SidePanelSection title={t('cut.preview.section.words')} tooltip={t('cut.preview.tooltip.words')} open={props.open} onToggle={props.onToggle}>
      <CaptionModeControls style={props.style} disabled={props.disabled} animate={props.open} onChange={props.onChange} />
    </SidePanelSection>
  );
}
