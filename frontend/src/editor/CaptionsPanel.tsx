// Inspector panel "Captions": the caption delay and every caption style setting.
import { useEffect, useState, type ReactNode } from 'react';
import { GetAvailableFonts, GetFontsDirStatus } from '@/bridge';
import { FontFallbackNote } from './FontFallbackNote';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { cn } from '@/lib/utils';
import type { CaptionAnimation, CaptionStyle } from './lib/captionStyle';
import { captionColorLabel, clampDelay, formatDelay, parseCaptionColor } from './lib/captions';
import { SidePanelSection, PanelHeader } from './SidePanelSection';
import { CaptionModeSection } from './CaptionModeSection';
import { useSidePanelSections } from './sidePanelSections';

const FALLBACK_FONTS = ['Impact', 'Arial', 'Verdana', 'Helvetica', 'Georgia', 'Trebuchet MS'];

interface FontsState {
  fonts: string[];
  invalid: { error: string } | null;
}

/** The font list: the back end's fonts, else none when a folder is configured, else the fallback list. */
function useFonts(): FontsState {
  const [state, setState] = useState<FontsState>({ fonts: FALLBACK_FONTS, invalid: null });
  useEffect(() => {
    let alive = true;
    (async () => {
      let dir = '';
      let invalid: FontsState['invalid'] = null;
      try {
        const status = await GetFontsDirStatus();
        dir = status?.dir ?? '';
        if (status && dir && !status.valid) invalid = { error: status.error };
      } catch {
        // treat as unconfigured
      }
      let fonts: string[];
      try {
        const list = await GetAvailableFonts();
        fonts = list.length > 0 ? list : dir ? [] : FALLBACK_FONTS;
      } catch {
        fonts = FALLBACK_FONTS;
      }
      if (alive) setState({ fonts, invalid });
    })();
    return () => {
      alive = false;
    };
  }, []);
  return state;
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <label className="grid grid-cols-[6.5rem_1fr] items-center gap-2 text-xs">
      <span className="truncate text-muted-foreground">{label}</span>
      <span className="flex min-w-0 items-center gap-2">{children}</span>
    </label>
  );
}

function NumberSlider(props: { label: string; value: number; min: number; max: number; step?: number; disabled?: boolean; onChange(v: number): void }) {
  const clamp = (v: number) => Math.min(props.max, Math.max(props.min, v));
  return (
    <Row label={props.label}>
      <input
        type="range"
        className="min-w-0 flex-1 accent-[hsl(var(--primary))]"
        min={props.min}
        max={props.max}
        step={props.step ?? 1}
        value={props.value}
        disabled={props.disabled}
        onChange={(e) => props.onChange(clamp(Number(e.target.value)))}
      />
      <input
        type="number"
        aria-label={props.label}
        className="h-7 w-14 rounded border bg-background px-1 text-right font-mono text-xs"
        min={props.min}
        max={props.max}
        step={props.step ?? 1}
        value={props.value}
        disabled={props.disabled}
        onChange={(e) => {
          const v = Number(e.target.value);
          if (e.target.value !== '' && Number.isFinite(v)) props.onChange(clamp(v));
        }}
      />
    </Row>
  );
}

function ColorPicker(props: { label: string; value: string; fallbackHex: string; disabled?: boolean; onChange(hex: string): void }) {
  const t = useT();
  const hex = parseCaptionColor(props.value, '').hex ?? props.fallbackHex;
  return (
    <Row label={props.label}>
      <input
        type="color"
        aria-label={props.label}
        className="h-7 w-10 cursor-pointer rounded border bg-background"
        value={hex}
        disabled={props.disabled}
        onChange={(e) => props.onChange(e.target.value)}
      />
      <span className="font-mono text-[11px] text-muted-foreground">{captionColorLabel(props.value, t)}</span>
    </Row>
  );
}

function Switch({ checked, onChange, label, disabled }: { checked: boolean; onChange(v: boolean): void; label: string; disabled?: boolean }) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={checked}
      aria-label={label}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        onChange(!checked);
      }}
      className={cn('relative h-4 w-7 shrink-0 rounded-full transition-colors disabled:opacity-50', checked ? 'bg-primary' : 'bg-muted-foreground/40')}
    >
      <span className={cn('absolute top-0.5 h-3 w-3 rounded-full bg-white transition-all', checked ? 'left-3.5' : 'left-0.5')} />
    </button>
  );
}

export function CaptionsPanel(props: {
  style: CaptionStyle;
  onStyleChange(patch: Partial<CaptionStyle>): void;
  delayMs: number;
  onDelayChange(ms: number): void;
}) {
  const t = useT();
  const { open, toggle } = useSidePanelSections('captions');
  const { fonts, invalid } = useFonts();
  const { style, onStyleChange: set, delayMs } = props;
  const off = invalid !== null;
  const setDelay = (v: number) => props.onDelayChange(clampDelay(v));
  const box = parseCaptionColor(style.boxColor, '', 0.6);
  const fontChoices = fonts.includes(style.fontFamily) ? fonts : [style.fontFamily, ...fonts];
  const animations: [CaptionAnimation, string][] = [
    ['none', t('cut.preview.subtitleStyle.animNone')],
    ['fade', t('cut.preview.subtitleStyle.animFade')],
    ['slide_up', t('cut.preview.subtitleStyle.animSlideUp')],
    ['zoom_in', t('cut.preview.subtitleStyle.animZoomIn')],
  ];
  const bottom = style.verticalPosition !== 'top';

  return (
    <div>
      <PanelHeader title={t('cut.preview.panel.captions')} subtitle={t('cut.preview.panel.captionsSubtitle')} />
      {invalid && (
        <div className="m-3 rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-xs text-destructive" role="alert">
          <p className="font-medium">{t('cut.preview.fontsInvalid')}</p>
          <p>{t('cut.preview.fontsInvalidHint')}</p>
          {invalid.error && <p className="mt-1 font-mono opacity-80">{invalid.error}</p>}
        </div>
      )}
      <SidePanelSection title={t('cut.preview.section.timing')} tooltip={t('cut.preview.tooltip.timing')} open={open.timing} onToggle={() => toggle('timing')}>
        <div className="flex items-center justify-between text-xs">
          <span className="font-medium">{t('cut.preview.subtitleDelay.label')}</span>
          <span className="font-mono" data-testid="caption-delay">{formatDelay(delayMs)}</span>
          <Button size="sm" variant="ghost" className="h-6 px-2 text-xs" disabled={delayMs === 0} onClick={() => setDelay(0)}>
            {t('cut.preview.subtitleDelay.reset')}
          </Button>
        </div>
        <p className="text-[11px] text-muted-foreground">{t('cut.preview.subtitleDelay.hint')}</p>
        <input
          type="range"
          aria-label={t('cut.preview.subtitleDelay.label')}
          className="w-full accent-[hsl(var(--primary))]"
          min={-10_000}
          max={10_000}
          step={50}
          value={delayMs}
          onChange={(e) => setDelay(Number(e.target.value))}
        />
        <div className="grid grid-cols-4 gap-1">
          {([['-1s', -1000], ['-100ms', -100], ['+100ms', 100], ['+1s', 1000]] as const).map(([label, d]) => (
            <Button key={label} size="sm" variant="outline" className="h-7 px-1 font-mono text-[11px]" onClick={() => setDelay(delayMs + d)}>
              {label}
            </Button>
          ))}
        </div>
        {delayMs !== 0 && (
          <p className="text-[11px] text-muted-foreground">
            {delayMs > 0 ? t('cut.preview.subtitleDelay.appearLater') : t('cut.preview.subtitleDelay.appearEarlier')}
          </p>
        )}
      </SidePanelSection>

      <SidePanelSection title={t('cut.preview.section.typography')} tooltip={t('cut.preview.tooltip.typography')} open={open.typography} onToggle={() => toggle('typography')}>
        <Row label={t('cut.preview.subtitleStyle.fontFamily')}>
          <select
            className="h-7 min-w-0 flex-1 rounded border bg-background px-1 text-xs"
            value={style.fontFamily}
            disabled={off}
            onChange={(e) => set({ fontFamily: e.target.value })}
          >
            {fontChoices.map((f) => (
              <option key={f} value={f}>{f}</option>
            ))}
          </select>
        </Row>
        {!off && <FontFallbackNote family={style.fontFamily} />}
        <ColorPicker label={t('cut.preview.subtitleStyle.fontColor')} value={style.fontColor} fallbackHex="#ffffff" disabled={off} onChange={(hex) => set({ fontColor: hex })} />
        <NumberSlider label={t('cut.preview.subtitleStyle.fontSize')} value={style.fontSize} min={14} max={160} disabled={off} onChange={(v) => set({ fontSize: v })} />
        <div className="flex gap-4 text-xs">
          <label className="flex items-center gap-1.5">
            <Switch label={t('cut.preview.subtitleStyle.uppercase')} checked={style.uppercase} disabled={off} onChange={(v) => set({ uppercase: v })} />
            {t('cut.preview.subtitleStyle.uppercase')}
          </label>
          <label className="flex items-center gap-1.5">
            <Switch label={t('editor.caption.bold')} checked={style.fontBold} disabled={off} onChange={(v) => set({ fontBold: v })} />
            {t('editor.caption.bold')}
          </label>
        </div>
      </SidePanelSection>

      <SidePanelSection title={t('cut.preview.section.appearance')} tooltip={t('cut.preview.tooltip.appearance')} open={open.appearance} onToggle={() => toggle('appearance')}>
        <ColorPicker label={t('cut.preview.subtitleStyle.borderColor')} value={style.borderColor} fallbackHex="#000000" disabled={off} onChange={(hex) => set({ borderColor: hex })} />
        <NumberSlider label={t('cut.preview.subtitleStyle.borderColor')} value={style.borderWidth} min={0} max={30} disabled={off} onChange={(v) => set({ borderWidth: v })} />
        <Row label={t('cut.preview.subtitleStyle.position')}>
          {(['bottom', 'top'] as const).map((p) => (
            <Button
              key={p}
              size="sm"
              variant={style.verticalPosition === p && style.positionMode !== 'custom' ? 'default' : 'outline'}
              className="h-7 flex-1 px-2 text-xs"
              disabled={off}
              onClick={() => set({ verticalPosition: p, positionMode: '' })}
            >
              {p === 'bottom' ? t('cut.preview.subtitleStyle.positionBottom') : t('cut.preview.subtitleStyle.positionTop')}
            </Button>
          ))}
        </Row>
        <NumberSlider
          label={bottom ? t('editor.caption.bottomMargin') : t('editor.caption.topMargin')}
          value={bottom ? style.bottomMargin : style.topMargin}
          min={0}
          max={400}
          disabled={off}
          onChange={(v) => set(bottom ? { bottomMargin: v } : { topMargin: v })}
        />
      </SidePanelSection>

      <SidePanelSection
        title={t('cut.preview.section.shadow')}
        tooltip={t('cut.preview.tooltip.shadow')}
        open={open.shadow}
        onToggle={() => toggle('shadow')}
        action={<Switch label={t('cut.preview.section.shadow')} checked={style.shadowColor !== ''} disabled={off} onChange={(v) => set({ shadowColor: v ? '#000000' : '' })} />}
      >
        <ColorPicker label={t('editor.caption.colour')} value={style.shadowColor} fallbackHex="#000000" disabled={off || !style.shadowColor} onChange={(hex) => set({ shadowColor: hex })} />
        <NumberSlider label={t('editor.caption.offsetX')} value={style.shadowX} min={-20} max={20} disabled={off} onChange={(v) => set({ shadowX: v })} />
        <NumberSlider label={t('editor.caption.offsetY')} value={style.shadowY} min={-20} max={20} disabled={off} onChange={(v) => set({ shadowY: v })} />
      </SidePanelSection>

      <CaptionModeSection style={style} disabled={off} open={open.words} onToggle={() => toggle('words')} onChange={set} />

      <SidePanelSection title={t('cut.preview.section.animation')} tooltip={t('cut.preview.tooltip.animation')} open={open.animation} onToggle={() => toggle('animation')}>
        <div className="grid grid-cols-4 gap-1">
          {animations.map(([id, label]) => (
            <Button key={id} size="sm" variant={style.animationEffect === id ? 'default' : 'outline'} className="h-7 px-1 text-xs" disabled={off} onClick={() => set({ animationEffect: id })}>
              {label}
            </Button>
          ))}
        </div>
        <NumberSlider label={t('editor.caption.inMs')} value={style.animationInMs} min={50} max={800} step={50} disabled={off} onChange={(v) => set({ animationInMs: v })} />
        <NumberSlider label={t('editor.caption.outMs')} value={style.animationOutMs} min={50} max={800} step={50} disabled={off} onChange={(v) => set({ animationOutMs: v })} />
      </SidePanelSection>

      <SidePanelSection
        title={t('cut.preview.section.box')}
        tooltip={t('cut.preview.tooltip.box')}
        open={open.box}
        onToggle={() => toggle('box')}
        action={<Switch label={t('cut.preview.section.box')} checked={style.boxEnabled} disabled={off} onChange={(v) => set({ boxEnabled: v })} />}
      >
        <ColorPicker
          label={t('editor.caption.colour')}
          value={style.boxColor}
          fallbackHex="#000000"
          disabled={off}
          onChange={(hex) => set({ boxColor: `${hex}@${box.alpha.toFixed(2)}` })}
        />
        <NumberSlider
          label={t('editor.caption.opacity')}
          value={Math.round(box.alpha * 100)}
          min={0}
          max={100}
          step={5}
          disabled={off}
          onChange={(v) => set({ boxColor: `${box.hex ?? '#000000'}@${(v / 100).toFixed(2)}` })}
        />
        <NumberSlider label={t('editor.caption.padding')} value={style.boxBorderW} min={0} max={40} disabled={off} onChange={(v) => set({ boxBorderW: v })} />
      </SidePanelSection>

      <SidePanelSection title={t('cut.preview.section.advanced')} open={open.advanced} onToggle={() => toggle('advanced')}>
        <NumberField
          label={t('cut.preview.caption.charsPerLine')}
          tooltip={t('cut.preview.tooltip.charsPerLine')}
          value={style.maxLineChars}
          min={10}
          max={50}
          invalid={22}
          disabled={off}
          onChange={(v) => set({ maxLineChars: v })}
        />
        <NumberField
          label={t('cut.preview.caption.wordsPerCue')}
          tooltip={t('cut.preview.tooltip.wordsPerCue')}
          value={style.wordsPerCue}
          min={0}
          max={8}
          invalid={0}
          disabled={off}
          onChange={(v) => set({ wordsPerCue: v })}
        />
      </SidePanelSection>
    </div>
  );
}

/** A whole-number field: committed on leaving it; out-of-range or unreadable entries take `invalid`. */
function NumberField(props: { label: string; tooltip: string; value: number; min: number; max: number; invalid: number; disabled?: boolean; onChange(v: number): void }) {
  const [text, setText] = useState(String(props.value));
  useEffect(() => setText(String(props.value)), [props.value]);
  const commit = () => {
    const v = Number(text);
    const ok = text.trim() !== '' && Number.isInteger(v) && v >= props.min && v <= props.max;
    const next = ok ? v : props.invalid;
    setText(String(next));
    if (next !== props.value) props.onChange(next);
  };
  return (
    <Row label={props.label}>
      <input
        type="number"
        title={props.tooltip}
        className="h-7 w-16 rounded border bg-background px-1 text-right font-mono text-xs"
        min={props.min}
        max={props.max}
        value={text}
        disabled={props.disabled}
        onChange={(e) => setText(e.target.value)}
        onBlur={commit}
        onKeyDown={(e) => e.key === 'Enter' && (e.target as HTMLInputElement).blur()}
      />
    </Row>
  );
}
