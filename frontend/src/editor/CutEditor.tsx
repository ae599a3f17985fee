// The full-window cut editor for one cut row: player with the 9:16 crop, range and seek bars,
// the track area and the inspector. Every change is reported to the workspace, which stores it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { AlertTriangle, ArrowLeft, Captions, Clapperboard, Layers, Send, SlidersHorizontal, X } from 'lucide-react';
import { OpenPreviewSession, ClosePreviewSession, SaveSubtitleStyle, withToken } from '@/bridge';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { Tooltip } from '@/components/ui/tooltip';
import { cn } from '@/lib/utils';
import { describeError, errorText } from '@/lib/errors';
import type { CaptionBlock, CutEditorState, FocusKeyframe, Removal } from '@/lib/cutEditorState';
import { AudioPreview, ClipsTab, MediaEditorProvider, MediaLanes, MediaTab, OverlayLayer, type MediaLists } from './media';
import type { CaptionStyle } from './lib/captionStyle';
import { styleForRender, toSaveSubtitleStyleInput } from './lib/captionStyle';
import { adjustRange, mergeRemovals } from './lib/removals';
import { placeSnapKeyframe } from './lib/focus';
import { shiftBlocksForRender } from './lib/captions';
import { usePlayer } from './usePlayer';
import { useCaptionBlocks } from './useCaptionBlocks';
import { VideoZone } from './VideoZone';
import { ControlBar, RangeBar, SeekBar } from './Bars';
import { TrackArea } from './TrackArea';
import { ExportPanel, TimelinePanel } from './TimelinePanel';
import { CaptionsPanel } from './CaptionsPanel';
import type { InspectorTab } from './sidePanelSections';
import { countRender } from './renderCount';
import type { CutEditorProps } from './types';

export type { CutEditorProps, CutEditorRow } from './types';

const STYLE_SAVE_DELAY_MS = 500;

function previewSrc(base: string | undefined, path: string): string {
  return withToken(`${(base ?? '').replace(/\/+$/, '')}/preview?path=${encodeURIComponent(path)}`);
}

/** Freezes the scrolling regions of the page behind the editor and restores them on close. */
function useFreezeBackground() {
  useLayoutEffect(() => {
    const regions = Array.from(document.querySelectorAll<HTMLElement>('main, [data-scroll-region]'));
    const saved = regions.map((el) => ({ el, top: el.scrollTop, overflow: el.style.overflow }));
    for (const s of saved) s.el.style.overflow = 'hidden';
    return () => {
      for (const s of saved) {
        s.el.style.overflow = s.overflow;
        s.el.scrollTop = s.top;
      }
    };
  }, []);
}

export function CutEditor(props: CutEditorProps) {
  countRender('CutEditor');
  const t = useT();
  const { history, row, initialState } = props;
  useFreezeBackground();

  const [range, setRange] = useState({ startMs: row.startMs, endMs: row.endMs });
  const [removals, setRemovals] = useState<Removal[]>(() => mergeRemovals(initialState.removals));
  const [keyframes, setKeyframes] = useState<FocusKeyframe[]>(() => [...initialState.focusKeyframes].sort((a, b) => a.atMs - b.atMs));
  const [style, setStyle] = useState<CaptionStyle>(initialState.subtitleStyle);
  const [blocks, setBlocks] = useState<CaptionBlock[]>(initialState.subtitleCues);
  const [mirror, setMirror] = useState(initialState.mirrorHorizontal);
  const [media, setMedia] = useState<MediaLists>({
    imageOverlays: initialState.imageOverlays,
    videoOverlays: initialState.videoOverlays,
    audioTracks: initialState.audioTracks,
  });
  const [delayMs, setDelayMs] = useState(0);
  const [moveMode, setMoveMode] = useState(false);
  const [renderBusy, setRenderBusy] = useState(false);
  const [renderError, setRenderError] = useState('');
  const durMs = range.endMs - range.startMs;
  const source = history.sourceFilePath;
  const entryEffect = (history.cutOptions?.cutEffectStart ?? '').trim() || 'none';
  const exitEffect = (history.cutOptions?.cutEffectEnd ?? '').trim() || 'none';
  const captionsOn = row.burnSubtitles && !!history.id;

  // The latest state, for reports and hand-overs made outside React's render.
  const latest = useRef({ range, removals, keyframes, style, blocks, mirror, media, blocksRevision: initialState.subtitleCuesRevision });
  latest.current = { ...latest.current, range, removals, keyframes, style, blocks, mirror, media };

  const player = usePlayer({
    startMs: range.startMs,
    endMs: range.endMs,
    removals,
    entryEffect,
    exitEffect,
    mirrored: mirror,
    initialProgress: initialState.playProgress,
    onPlayingChange: (playing) => {
      if (!playing) report();
    },
  });

  const snapshot = useCallback((): CutEditorState => {
    const l = latest.current;
    const dur = l.range.endMs - l.range.startMs;
    const pos = player.clock.getPositionMs();
    return {
      removals: l.removals,
      focusKeyframes: l.keyframes,
      audioTracks: l.media.audioTracks,
      subtitleStyle: l.style,
      subtitleCues: l.blocks,
      subtitleCuesRevision: l.blocksRevision,
      playProgress: dur > 0 ? Math.min(1, Math.max(0, pos / dur)) : 0,
      mirrorHorizontal: l.mirror,
      imageOverlays: l.media.imageOverlays,
      videoOverlays: l.media.videoOverlays,
    };
  }, [player.clock]);

  const onStateChange = useRef(props.onStateChange);
  onStateChange.current = props.onStateChange;
  const report = () => onStateChange.current(snapshot());

  // Every change of the editor's lists, style or flags goes to the workspace.
  const firstReport = useRef(true);
  useEffect(() => {
    if (firstReport.current) {
      firstReport.current = false;
      return;
    }
    report();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [removals, keyframes, style, blocks, mirror, media]);

  // A preview session is open while the editor is shown.
  useEffect(() => {
    let id = '';
    let closed = false;
    OpenPreviewSession(source).then(
      (sid) => {
        id = sid;
        if (closed) void ClosePreviewSession(sid).catch(() => {});
      },
      () => {},
    );
    return () => {
      closed = true;
      if (id) void ClosePreviewSession(id).catch(() => {});
    };
  }, [source]);

  // The style becomes the user's default 500 ms after its last change.
  const [styleSaved, setStyleSaved] = useState(0);
  const styleTouched = useRef(false);
  useEffect(() => {
    if (!styleTouched.current) return;
    const timer = setTimeout(() => {
      SaveSubtitleStyle(toSaveSubtitleStyleInput(style)).then(
        () => setStyleSaved((n) => n + 1),
        () => {},
      );
    }, STYLE_SAVE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [style]);
  const changeStyle = useCallback((patch: Partial<CaptionStyle>) => {
    styleTouched.current = true;
    setStyle((s) => ({ ...s, ...patch }));
  }, []);

  const { needsRetranscribe, transcriptChanged, blocksRevision, rebuild } = useCaptionBlocks({
    enabled: captionsOn,
    historyId: history.id,
    sourceStartMs: range.startMs,
    sourceEndMs: range.endMs,
    removals,
    groupingKey: `${style.wordsPerCue}:${style.maxLineChars}`,
    styleSaved,
    initialBlocks: initialState.subtitleCues,
    initialRemovals: initialState.removals,
    revision: history.revision ?? '',
    initialRevision: initialState.subtitleCuesRevision,
    setBlocks,
  });
  latest.current.blocksRevision = blocksRevision;

  const changeRemovals = useCallback((next: Removal[]) => {
    const merged = mergeRemovals(next);
    latest.current.removals = merged;
    setRemovals(merged);
  }, []);
  // After a removal change the player leaves a removal the position now lies in.
  useEffect(() => player.resync(), [removals]); // eslint-disable-line react-hooks/exhaustive-deps

  const seek = useCallback((pos: number) => {
    player.seek(pos);
    report();
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [player.seek]);

  const adjust = useCallback((s: number, e: number) => {
    const l = latest.current;
    const out = adjustRange(
      { startMs: l.range.startMs, endMs: l.range.endMs, removals: l.removals, focusKeyframes: l.keyframes },
      s, e, player.videoDurationMs,
    );
    if (out.startMs === l.range.startMs && out.endMs === l.range.endMs) return;
    const video = player.videoRef.current;
    const videoMs = video ? video.currentTime * 1000 : out.startMs;
    latest.current = { ...l, range: { startMs: out.startMs, endMs: out.endMs }, removals: out.removals, keyframes: out.focusKeyframes, blocks: [] };
    setRange({ startMs: out.startMs, endMs: out.endMs });
    setRemovals(out.removals);
    setKeyframes(out.focusKeyframes);
    setBlocks([]);
    if (videoMs < out.startMs || videoMs >= out.endMs) {
      if (video) video.currentTime = out.startMs / 1000;
      player.clock.set(0);
    } else {
      player.clock.set(videoMs - out.startMs);
    }
    props.onRangeChange?.(out.startMs, out.endMs, snapshot());
  }, [player, props, snapshot]);

  const dropKeyframe = useCallback((x: number) => {
    const at = Math.round(player.clock.getPositionMs());
    setKeyframes((list) => placeSnapKeyframe(list, at, x, latest.current.range.endMs - latest.current.range.startMs));
  }, [player.clock]);

  const changeMedia = useCallback((next: MediaLists) => {
    if (next.audioTracks !== latest.current.media.audioTracks) player.stop();
    latest.current.media = next;
    setMedia(next);
  }, [player]);

  const close = () => {
    player.stop();
    props.onClose(snapshot());
  };

  const render = async () => {
    if (!props.onRender || renderBusy) return;
    setRenderBusy(true);
    setRenderError('');
    const state = snapshot();
    const dur = latest.current.range.endMs - latest.current.range.startMs;
    const handOver = { ...state, subtitleStyle: styleForRender(state.subtitleStyle), subtitleCues: shiftBlocksForRender(state.subtitleCues, delayMs, dur) };
    try {
      await props.onRender(handOver);
    } catch (err) {
      setRenderError(errorText(err) || 'Render failed');
      setRenderBusy(false);
      return;
    }
    player.stop();
    props.onClose(snapshot());
  };

  // Inspector tabs and their digit shortcuts.
  const exportShown = !!props.platforms && !!props.onPlatformsChange;
  const tabs = useMemo(() => {
    const list: { id: InspectorTab; label: string; icon: typeof Layers; badge: number; disabled?: boolean; hint?: string }[] = [
      { id: 'timeline', label: t('cut.preview.panel.timeline'), icon: SlidersHorizontal, badge: removals.length + keyframes.length },
      { id: 'media', label: t('cut.preview.panel.media'), icon: Layers, badge: media.audioTracks.length + media.imageOverlays.length },
      { id: 'clips', label: t('cut.preview.panel.clips'), icon: Clapperboard, badge: media.videoOverlays.length },
      { id: 'captions', label: t('cut.preview.panel.captions'), icon: Captions, badge: 0, disabled: !captionsOn, hint: t('cut.preview.panel.captionsDisabledHint') },
    ];
    if (exportShown) list.push({ id: 'export', label: t('cut.preview.panel.export'), icon: Send, badge: 0 });
    return list;
  }, [t, removals.length, keyframes.length, media, captionsOn, exportShown]);
  const [tab, setTab] = useState<InspectorTab>('timeline');
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.metaKey || e.altKey || e.shiftKey) return;
      const target = e.target as HTMLElement | null;
      if (target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName))) return;
      if (!/^[1-5]$/.test(e.key)) return;
      const enabled = tabs.filter((x) => !x.disabled);
      const pick = enabled[Number(e.key) - 1];
      if (pick) setTab(pick.id);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [tabs]);

  const captionsShown = captionsOn && blocks.length > 0;
  const classified = renderError ? describeError(renderError) : null;

  // A portal keeps the editor above every layer of the page, whatever its containers do.
  return createPortal(
    <MediaEditorProvider
      lists={media}
      onListsChange={changeMedia}
      durMs={durMs}
      removals={removals}
      clock={player.clock}
      playing={player.playing}
      videoReady={player.ready}
      previewBaseUrl={props.previewBaseUrl ?? ''}
      onPause={player.stop}
    >
      <div className="fixed inset-0 z-[100] flex flex-col bg-background text-foreground" role="dialog" aria-label={row.contextTitle || t('cut.preview.title')}>
        <header className="flex items-center gap-3 border-b px-4 py-2">
          <Button variant="ghost" size="icon" onClick={close} aria-label={t('common.back')}>
            <ArrowLeft />
          </Button>
          <h1 className="min-w-0 flex-1 truncate text-sm font-semibold">{row.contextTitle?.trim() || t('cut.preview.title')}</h1>
          <span className="font-mono text-xs text-muted-foreground" data-testid="editor-duration">{(durMs / 1000).toFixed(1)}s</span>
          <Button size="sm" onClick={render} disabled={!props.onRender || renderBusy}>
            {renderBusy && <Spinner />}
            {renderBusy ? t('cut.preview.rendering') : t('cut.preview.renderButton')}
          </Button>
        </header>
        {needsRetranscribe && (
          <div className="flex items-center gap-2 border-b border-amber-500/40 bg-amber-500/10 px-4 py-2 text-xs text-amber-700 dark:text-amber-300" role="alert">
            <AlertTriangle className="h-4 w-4 shrink-0" />
            {t('cut.preview.needsRetranscribe')}
          </div>
        )}
        {transcriptChanged && (
          <div className="flex items-center gap-2 border-b border-amber-500/40 bg-amber-500/10 px-4 py-2 text-xs text-amber-700 dark:text-amber-300" role="status" data-testid="editor-transcript-changed">
            <AlertTriangle className="h-4 w-4 shrink-0" />
            <span className="flex-1">{t('cut.preview.transcriptChanged')}</span>
            <Button variant="outline" size="sm" onClick={rebuild}>
              {t('cut.preview.rebuildCaptions')}
            </Button>
          </div>
        )}
        <div className="flex min-h-0 flex-1">
          <div className="flex min-w-0 flex-1 flex-col gap-2 overflow-y-auto p-3">
            <VideoZone
              player={player}
              src={previewSrc(props.previewBaseUrl, source)}
              durMs={durMs}
              removals={removals}
              keyframes={keyframes}
              mirrored={mirror}
              onDropKeyframe={dropKeyframe}
              captions={captionsShown ? { blocks, style, delayMs } : null}
              moveMode={moveMode && captionsShown}
              onMoveCaptions={(customX, customY) => changeStyle({ positionMode: 'custom', customX, customY })}
              overlaySlot={<OverlayLayer />}
            />
            <ControlBar
              playing={player.playing}
              canPlay={player.ready && !player.error}
              onToggle={player.toggle}
              showMove={captionsShown}
              moveMode={moveMode}
              onToggleMove={() => setMoveMode((m) => !m)}
              mirrored={mirror}
              onToggleMirror={() => setMirror((m) => !m)}
            />
            <RangeBar startMs={range.startMs} endMs={range.endMs} onAdjust={adjust} />
            <SeekBar durMs={durMs} clock={player.clock} onSeek={seek} />
            <TrackArea
              durMs={durMs}
              clock={player.clock}
              removals={removals}
              onRemovalsChange={changeRemovals}
              keyframes={keyframes}
              onKeyframesChange={setKeyframes}
              blocks={captionsShown ? blocks : null}
              onBlocksChange={setBlocks}
              onSeek={seek}
              mediaLanes={<MediaLanes />}
            />
            <AudioPreview />
          </div>
          <aside className="flex w-[19.5rem] shrink-0 border-l" aria-label="Inspector">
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
                        aria-label={x.label}
                        disabled={x.disabled}
                        onClick={() => setTab(x.id)}
                        className={cn(
                          'relative flex h-9 w-9 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground disabled:pointer-events-none disabled:opacity-40',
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
              {classified && (
                <div className="m-3 flex items-start gap-2 rounded-md border border-destructive/30 bg-destructive/10 px-3 py-2 text-xs text-destructive" role="alert">
                  <div className="min-w-0 flex-1">
                    <p className="font-medium">{t(classified.titleKey)}</p>
                    <p className="break-words opacity-80">{classified.detail}</p>
                  </div>
                  <button type="button" aria-label="Dismiss error" onClick={() => setRenderError('')}>
                    <X className="h-3.5 w-3.5" />
                  </button>
                </div>
              )}
              {tab === 'timeline' && (
                <TimelinePanel removals={removals} onRemovalsChange={changeRemovals} keyframes={keyframes} onKeyframesChange={setKeyframes} />
              )}
              {tab === 'media' && <MediaTab />}
              {tab === 'clips' && <ClipsTab />}
              {tab === 'captions' && captionsOn && (
                <CaptionsPanel style={style} onStyleChange={changeStyle} delayMs={delayMs} onDelayChange={setDelayMs} />
              )}
              {tab === 'export' && exportShown && <ExportPanel platforms={props.platforms!} onChange={props.onPlatformsChange!} />}
            </div>
          </aside>
        </div>
      </div>
    </MediaEditorProvider>,
    document.body,
  );
}
