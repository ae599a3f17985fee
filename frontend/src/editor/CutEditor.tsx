// The full-window cut editor for one cut row: player with the 9:16 crop, range and seek bars,
// the track area and the inspector. The row's document lives in one reducer with its undo
// history (useEditorHistory); every change of it is reported to the workspace, which stores it.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { AlertTriangle, ArrowLeft, Captions, Clapperboard, Layers, Send, SlidersHorizontal } from 'lucide-react';
import { withToken } from '@/bridge';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { useFocusTrap } from '@/components/useFocusTrap';
import { errorText } from '@/lib/errors';
import { useMarkEditorOpen } from '@/lib/editorPresence';
import type { CaptionBlock, FocusKeyframe, Removal } from '@/lib/cutEditorState';
import { editorStateOf, openEditorDocument, transcriptChanged, type EditorDocument, type StepKind } from '@/lib/editorDocument';
import { AudioPreview, ClipsTab, MediaEditorProvider, MediaLanes, MediaTab, OverlayLayer, type MediaLists } from './media';
import type { CaptionStyle } from './lib/captionStyle';
import { styleForRender } from './lib/captionStyle';
import { shiftBlocksForRender } from './lib/captions';
import { focusAt } from './lib/focus';
import { mergeRemovals, outputLengthMs, removalBetween } from './lib/removals';
import { usePlayer } from './usePlayer';
import { useShortcutKeys } from '@/player/useShortcutKeys';
import { useCaptionBlocks } from './useCaptionBlocks';
import { useWordCaptionLayout } from './useWordCaptionLayout';
import { useEditorHistory } from './useEditorHistory';
import { usePreviewSession } from './usePreviewSession';
import { useStyleDefault } from './useStyleDefault';
import { VideoZone } from './VideoZone';
import { ControlBar, RangeBar, SeekBar } from './Bars';
import { TrackArea } from './TrackArea';
import { LayoutLane } from './layouts/LayoutLane';
import type { LayoutEntry } from '@/lib/layouts';
import { ExportPanel, TimelinePanel } from './TimelinePanel';
import { CaptionsPanel } from './CaptionsPanel';
import { HistoryButtons } from './HistoryButtons';
import { TightenControl } from './tighten/TightenControl';
import { AutoFrameAction } from './reframe/AutoFrameAction';
import { Inspector, type InspectorTabInfo } from './SideTabs';
import type { InspectorTab } from './sidePanelSections';
import { countRender } from './renderCount';
import type { CutEditorProps } from './types';

export type { CutEditorProps, CutEditorRow } from './types';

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
  const { history, row, initialState, onStateChange, onRangeChange } = props;
  useFreezeBackground();
  useMarkEditorOpen();
  const layerRef = useRef<HTMLDivElement | null>(null);
  useFocusTrap(layerRef);

  const source = history.sourceFilePath;
  const { doc, edit, learn, learnEverywhere, undo, redo, undoStep, redoStep } = useEditorHistory(() =>
    openEditorDocument({
      startMs: row.startMs,
      endMs: row.endMs,
      state: initialState,
      entryEffect: (history.cutOptions?.cutEffectStart ?? '').trim() || 'none',
      exitEffect: (history.cutOptions?.cutEffectEnd ?? '').trim() || 'none',
      revision: history.revision ?? '',
    }),
  );
  const { removals, focusKeyframes: keyframes, subtitleStyle: style, subtitleCues: blocks, mirrorHorizontal: mirror } = doc;
  const media: MediaLists = useMemo(
    () => ({ imageOverlays: doc.imageOverlays, videoOverlays: doc.videoOverlays, audioTracks: doc.audioTracks }),
    [doc.imageOverlays, doc.videoOverlays, doc.audioTracks],
  );
  const durMs = doc.endMs - doc.startMs;
  const captionsOn = row.burnSubtitles && !!history.id;

  // View state: what is shown, not what is stored.
  const [delayMs, setDelayMs] = useState(0);
  const [moveMode, setMoveMode] = useState(false);
  const [renderBusy, setRenderBusy] = useState(false);
  const [tab, setTab] = useState<InspectorTab>('timeline');

  const player = usePlayer({
    startMs: doc.startMs,
    endMs: doc.endMs,
    removals,
    entryEffect: doc.entryEffect,
    exitEffect: doc.exitEffect,
    mirrored: mirror,
    initialProgress: initialState.playProgress,
    onPlayingChange: (playing) => {
      if (!playing) onStateChange(stateOf(doc));
    },
  });
  const { clock, seek: playerSeek, stop, resync } = player;

  /** The row's state for the workspace, with the current position. */
  const stateOf = useCallback(
    (d: EditorDocument) => {
      const dur = d.endMs - d.startMs;
      const pos = clock.getPositionMs();
      return editorStateOf(d, dur > 0 ? Math.min(1, Math.max(0, pos / dur)) : 0);
    },
    [clock],
  );

  // Every change of the document (an edit, an undo or redo, fetched captions) goes to the
  // workspace, which stores it; a change of the range also moves the row.
  const reported = useRef(doc);
  useEffect(() => {
    const before = reported.current;
    if (before === doc) return;
    reported.current = doc;
    const moved = before.startMs !== doc.startMs || before.endMs !== doc.endMs;
    if (moved && onRangeChange) onRangeChange(doc.startMs, doc.endMs, stateOf(doc));
    else onStateChange(stateOf(doc));
  }, [doc, onStateChange, onRangeChange, stateOf]);

  // After a removal change the player leaves a removal the position now lies in.
  useEffect(() => resync(), [removals, resync]);
  // Changing the audio tracks stops playback.
  const tracks = useRef(doc.audioTracks);
  useEffect(() => {
    if (tracks.current === doc.audioTracks) return;
    tracks.current = doc.audioTracks;
    stop();
  }, [doc.audioTracks, stop]);

  usePreviewSession(source);
  const savedGrouping = useStyleDefault(style);
  const { needsRetranscribe } = useCaptionBlocks({ enabled: captionsOn, historyId: history.id, revision: history.revision ?? '', doc, savedGrouping, learn });
  const wordLayout = useWordCaptionLayout({ historyId: history.id, startMs: doc.startMs, endMs: doc.endMs, removals, blocks, style });

  const changeStyle = useCallback(
    (patch: Partial<CaptionStyle>) => edit({ type: 'setCaptionStyle', patch }, `style:${Object.keys(patch).sort().join(',')}`),
    [edit],
  );
  const changeRemovals = useCallback((next: Removal[], step?: StepKind, coalesce?: string) => edit({ type: 'setRemovals', removals: next, step }, coalesce), [edit]);
  const changeLayouts = useCallback((next: LayoutEntry[], step: StepKind) => edit({ type: 'setLayouts', layouts: next, step }), [edit]);
  const changeKeyframes = useCallback((next: FocusKeyframe[], step?: StepKind, coalesce?: string) => edit({ type: 'setKeyframes', keyframes: next, step }, coalesce), [edit]);
  const changeBlocks = useCallback((next: CaptionBlock[], step?: StepKind, coalesce?: string) => edit({ type: 'setCaptionBlocks', blocks: next, step }, coalesce), [edit]);

  const seek = useCallback(
    (pos: number) => {
      playerSeek(pos);
      onStateChange(stateOf(doc));
    },
    [playerSeek, onStateChange, stateOf, doc],
  );

  const adjust = useCallback(
    (startMs: number, endMs: number) => edit({ type: 'setBounds', startMs, endMs, videoDurationMs: player.videoDurationMs }),
    [edit, player.videoDurationMs],
  );

  const dropKeyframe = useCallback((x: number) => edit({ type: 'dropKeyframe', atMs: Math.round(clock.getPositionMs()), x }), [edit, clock]);

  // Keyboard ways to the pointer's edits: a removal between two playhead positions, and a
  // keyframe at the playhead keeping the framing shown there.
  const [removalMark, setRemovalMark] = useState<number | null>(null);
  const markRemoval = () => {
    const pos = Math.round(clock.getPositionMs());
    if (removalMark === null) {
      setRemovalMark(pos);
      return;
    }
    setRemovalMark(null);
    const r = removalBetween(removalMark, pos, durMs);
    if (r) changeRemovals(mergeRemovals([...removals, r]), 'addRemoval');
  };
  // "R" starts a removal at the playhead, and ends it at the playhead the second time.
  useShortcutKeys((e) => {
    if (e.key.toLowerCase() !== 'r') return false;
    markRemoval();
    return true;
  });

  const close = () => {
    stop();
    props.onClose(stateOf(doc));
  };

  // The editor hands the request over and closes; a refused start shows its cause on the card.
  const render = async () => {
    if (!props.onRender || renderBusy) return;
    setRenderBusy(true);
    const state = stateOf(doc);
    const handOver = { ...state, subtitleStyle: styleForRender(state.subtitleStyle), subtitleCues: shiftBlocksForRender(state.subtitleCues, delayMs, durMs) };
    try {
      await props.onRender(handOver);
    } catch (err) {
      // Shown on the card by the render state; logged for the console reader.
      console.warn('render start refused:', errorText(err));
    }
    stop();
    props.onClose(stateOf(doc));
  };

  const exportShown = !!props.platforms && !!props.onPlatformsChange;
  const tabs = useMemo(() => {
    const list: InspectorTabInfo[] = [
      { id: 'timeline', label: t('cut.preview.panel.timeline'), icon: SlidersHorizontal, badge: removals.length + keyframes.length },
      { id: 'media', label: t('cut.preview.panel.media'), icon: Layers, badge: media.audioTracks.length + media.imageOverlays.length },
      { id: 'clips', label: t('cut.preview.panel.clips'), icon: Clapperboard, badge: media.videoOverlays.length },
      { id: 'captions', label: t('cut.preview.panel.captions'), icon: Captions, badge: 0, disabled: !captionsOn, hint: t(history.id ? 'cut.preview.panel.captionsDisabledHint' : 'cut.preview.panel.captionsNoTranscript') },
    ];
    if (exportShown) list.push({ id: 'export', label: t('cut.preview.panel.export'), icon: Send, badge: 0 });
    return list;
  }, [t, removals.length, keyframes.length, media, captionsOn, exportShown, history.id]);

  const captionsShown = captionsOn && blocks.length > 0;

  // A portal keeps the editor above every layer of the page, whatever its containers do.
  return createPortal(
    <MediaEditorProvider
      lists={media}
      onEdit={edit}
      onLearn={learnEverywhere}
      durMs={durMs}
      removals={removals}
      clock={clock}
      playing={player.playing}
      videoReady={player.ready}
      previewBaseUrl={props.previewBaseUrl ?? ''}
      onPause={stop}
    >
      <div ref={layerRef} tabIndex={-1} className="fixed inset-0 z-screen flex flex-col bg-background text-foreground" role="dialog" aria-modal="true" aria-label={row.contextTitle || t('cut.preview.title')}>
        <header className="flex items-center gap-3 border-b px-4 py-2">
          <Button variant="ghost" size="icon" onClick={close} aria-label={t('common.back')}>
            <ArrowLeft />
          </Button>
          <h1 className="min-w-0 flex-1 truncate text-sm font-semibold">{row.contextTitle?.trim() || t('cut.preview.title')}</h1>
          <HistoryButtons undoStep={undoStep} redoStep={redoStep} onUndo={undo} onRedo={redo} />
          <span className="font-mono text-xs text-muted-foreground" data-testid="editor-duration">{(outputLengthMs(durMs, removals) / 1000).toFixed(1)}s</span>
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
        {captionsOn && transcriptChanged(doc, history.revision ?? '') && (
          <div className="flex items-center gap-2 border-b border-amber-500/40 bg-amber-500/10 px-4 py-2 text-xs text-amber-700 dark:text-amber-300" role="status">
            <AlertTriangle className="h-4 w-4 shrink-0" />
            <span className="flex-1">{t('cut.preview.transcriptChanged')}</span>
            <Button size="sm" variant="outline" className="h-7" onClick={() => edit({ type: 'rebuildCaptions' })}>
              {t('cut.preview.useNewTranscript')}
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
              captions={captionsShown ? { blocks, style, delayMs, layout: wordLayout } : null}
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
              onToggleMirror={() => edit({ type: 'setMirror', on: !mirror })}
              removalMarkMs={removalMark}
              onRemovalMark={markRemoval}
              onKeyframeHere={() => dropKeyframe(focusAt(keyframes, clock.getPositionMs()))}
            />
            <RangeBar startMs={doc.startMs} endMs={doc.endMs} onAdjust={adjust} />
            <SeekBar durMs={durMs} clock={clock} onSeek={seek} />
            <TrackArea
              durMs={durMs}
              clock={clock}
              removals={removals}
              onRemovalsChange={changeRemovals}
              keyframes={keyframes}
              onKeyframesChange={changeKeyframes}
              blocks={captionsShown ? blocks : null}
              onBlocksChange={changeBlocks}
              onSeek={seek}
              mediaLanes={
                <>
                  <LayoutLane durMs={durMs} layouts={doc.layouts} onChange={changeLayouts} positionMs={() => clock.getPositionMs()} />
                  <MediaLanes />
                </>
              }
            />
            <AudioPreview />
          </div>
          <Inspector tabs={tabs} tab={tab} onTab={setTab}>
            {tab === 'timeline' && (
              <TimelinePanel
                removals={removals}
                onRemovalsChange={changeRemovals}
                keyframes={keyframes}
                onKeyframesChange={changeKeyframes}
                tighten={<TightenControl historyId={history.id} startMs={doc.startMs} endMs={doc.endMs} removals={removals} onRemovalsChange={(next) => changeRemovals(next, 'tighten')} />}
                focusActions={
                  <AutoFrameAction
                    target={{ historyRecordId: history.id, sourceFilePath: source, startMs: doc.startMs, endMs: doc.endMs }}
                    keyframes={keyframes}
                    onKeyframesChange={(next) => changeKeyframes(next, 'autoFrame')}
                  />
                }
              />
            )}
            {tab === 'media' && <MediaTab />}
            {tab === 'clips' && <ClipsTab />}
            {tab === 'captions' && captionsOn && (
              <CaptionsPanel style={style} onStyleChange={changeStyle} delayMs={delayMs} onDelayChange={setDelayMs} />
            )}
            {tab === 'export' && exportShown && <ExportPanel platforms={props.platforms!} onChange={props.onPlatformsChange!} />}
          </Inspector>
        </div>
      </div>
    </MediaEditorProvider>,
    document.body,
  );
}
