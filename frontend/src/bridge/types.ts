// Records exchanged with the back end, with its lower camel case member names.
// Lists inside records may arrive as null where empty; callers treat null like []. Methods that
// answer a list give [] instead (methods.ts).

export interface TimedText {
  text: string;
  startMs: number;
  endMs: number;
  /** Words only: corrected by the user since the transcription. */
  edited?: boolean;
}

export interface TranscriptionView {
  segments: TimedText[] | null;
  fullText: string;
  words: TimedText[] | null;
  phrases?: TimedText[] | null;
  language: string;
  detectedLanguage: string;
  durationMs: number;
  historyRecordId?: string;
}

/** A transcription stopped after finishing part of its recording. */
export interface InterruptedTranscriptionView {
  sourceFilePath: string;
  windowsDone: number;
  windowCount: number;
  updatedAtMs: number;
}

export interface HistoryItemView {
  id: string;
  sourceFilePath: string;
  createdAt: string;
  preview: string;
  /** Length of the transcript (end of its last phrase); 0 when unknown. */
  durationMs?: number;
}

export interface CutOptionsView {
  watermarkImagePath: string;
  watermarkPosition: string;
  cutEffectStart: string;
  cutEffectEnd: string;
  backgroundAudioPath: string;
  backgroundAudioVolume: number;
}

export interface HistoryDetailView {
  id: string;
  sourceFilePath: string;
  createdAt: string;
  /** Changes with every save; transcript edits name the revision they were made against. */
  revision?: string;
  transcription: TranscriptionView | null;
  cutOptions: CutOptionsView | null;
}

/** Words [fromIndex, toIndex) become `text`; "" deletes them. */
export interface TranscriptWordEdit {
  fromIndex: number;
  toIndex: number;
  text: string;
}

export interface DashboardStatsView {
  transcriptionCount: number;
  deliveredCutCount: number;
  /** Clip files: one per cut and platform. */
  deliveredFileCount?: number;
  totalDurationMs: number;
  estimatedMsSaved: number;
  lastActivityAt: string;
}

export interface ShortCandidateView {
  contextTitle: string;
  startMs: number;
  endMs: number;
  description?: string;
  /** 0–100: how well the cut should do as a short. */
  score?: number;
  /** One sentence explaining the score. */
  reason?: string;
}

/** What happened to every suggestion; the counts add up to `suggested`. */
export interface SuggestionOutcome {
  suggested: number;
  kept: number;
  extended: number;
  shortened: number;
  merged: number;
  discarded: number;
  tooShort: number;
  noSpeech: number;
  invalid: number;
  overlapping: number;
}

export interface SuggestionReply {
  cuts: ShortCandidateView[] | null;
  outcome: SuggestionOutcome;
}

export interface SnappedRange {
  startMs: number;
  endMs: number;
  /** False when no whole word lies inside: the range came back unchanged. */
  snapped: boolean;
}

export interface SubtitleCueView {
  startMs: number;
  endMs: number;
  text: string;
  [extra: string]: unknown;
}

/** Word-by-word caption layout request: the cues shown, the cut's style and where its words come from. */
export interface GetCaptionLayoutInput {
  historyId: string;
  startMs: number;
  endMs: number;
  removals: { startMs: number; endMs: number }[];
  cues: { startMs: number; endMs: number; text: string }[];
  style: Record<string, unknown>;
  /** The offset the cues were built with; their words move by the same amount. */
  manualOffsetMs?: number;
}

export interface GetSubtitleCuesInput {
  historyId: string;
  startMs: number;
  endMs: number;
  styleJson: string;
  removals: { startMs: number; endMs: number }[];
  manualOffsetMs: number;
}

/** What a caption font family is drawn with: `installed` is false when fontconfig fell back to another family. */
export interface FontResolutionView {
  family: string;
  file: string;
  resolvedFamily: string;
  installed: boolean;
}

export interface FontsDirStatusView {
  dir: string;
  valid: boolean;
  error: string;
  count: number;
}

export interface CutRangeInput {
  startMs: number;
  endMs: number;
  burnSubtitles: boolean;
  cutEffectStart?: string;
  cutEffectEnd?: string;
  removalIntervals?: { startMs: number; endMs: number }[];
  focusKeyframes?: { atMs: number; x: number; transition?: string }[];
  /** The picture's layout from atMs until the next entry; absent: follow throughout. */
  layouts?: { atMs: number; layout: string; x?: number; x2?: number }[];
  subtitleCues?: { startMs: number; endMs: number; text: string }[];
  subtitleStyle?: Record<string, unknown>;
  mirrorHorizontal?: boolean;
  imageOverlays?: Record<string, unknown>[];
  videoOverlays?: Record<string, unknown>[];
  /** What the user called the cut; the gallery names the clip with it. */
  contextTitle?: string;
  description?: string;
}

export interface StartCutJobInput {
  historyRecordId: string;
  sourceFilePath: string;
  platforms: string[];
  ranges: CutRangeInput[];
  subtitleStyle?: Record<string, unknown>;
  bgAudioPath?: string;
  bgAudioVolume?: number;
  bgAudioOffsetMs?: number;
  audioTracks?: Record<string, unknown>[];
  /** Output shapes ("9:16", "4:5", "1:1", "16:9"); absent means the vertical 9:16 alone. */
  formats?: string[];
}

export interface CutJobResult {
  platform: string;
  outputDir: string;
  files: string[] | null;
  error?: string;
  success: boolean;
  format?: string;
}

export interface CutDraftRow {
  start: string;
  end: string;
  contextTitle?: string;
  description?: string;
  isFavorite?: boolean;
  score?: number;
  reason?: string;
  burnSubtitles: boolean;
  cutEffectStart: string;
  cutEffectEnd: string;
  mergedLabel?: boolean;
  removals: { startMs: number; endMs: number }[] | null;
  focusKeyframes?: { atMs: number; x: number; transition?: string }[] | null;
  layouts?: { atMs: number; layout: string; x?: number; x2?: number }[] | null;
  subtitleCues?: { startMs: number; endMs: number; text: string }[] | null;
  subtitleStyle?: Record<string, unknown>;
  renderCount?: number;
  mirrorHorizontal?: boolean;
  imageOverlays?: Record<string, unknown>[] | null;
  videoOverlays?: Record<string, unknown>[] | null;
}

export interface CutDraftPayload {
  schemaVersion: number;
  updatedAt: string;
  historyRecordId: string;
  selectedPlatforms: string[] | null;
  openedDraftKeys?: string[] | null;
  cutRows: CutDraftRow[] | null;
  bgAudioPath?: string;
  bgAudioVolume?: number;
  bgAudioOffsetMs?: number;
  audioTracks?: Record<string, unknown>[] | null;
  subtitleStyle: Record<string, unknown>;
  selectedFormats?: string[] | null;
}

export interface HistoryCutView {
  id: string;
  createdAt: string;
  platform: string;
  outputDir: string;
  files: string[] | null;
  error: string;
  success: boolean;
  historyEntryId?: string;
  /** ".srt" and ".vtt" files beside the clips. */
  subtitleFiles?: string[];
  /** The cut's title and description by clip file, as they were when it was rendered. */
  labels?: Record<string, { title: string; description: string }>;
  /** The clip's sound as measured after its encode, by clip file (absent on older records). */
  loudness?: Record<string, ClipLoudness>;
  /** The clips' output shape ("9:16" for older records). */
  format?: string;
}

/** Integrated loudness (LUFS) and true peak (dBTP) of a clip's sound. */
export interface ClipLoudness {
  integratedLufs: number;
  truePeakDb: number;
}

export interface SettingsView {
  openAIAPIKeyMasked: string;
  hasOpenAIAPIKey: boolean;
  openAIModel: string;
  openAIBaseURL: string;
  envOverridesOpenAIKey: boolean;
  envOverridesOpenAIModel: boolean;
  locale: string;
  theme: string;
  whisperCLIPath: string;
  whisperModelPath: string;
  ffmpegPath: string;
  ffprobePath: string;
  fcMatchPath: string;
  fontsDir: string;
  defaultFontDirs: string[] | null;
  watermarkImagePath: string;
  watermarkPosition: string;
  offlineSegmentation: boolean;
  ollamaPath: string;
  ollamaEmbedModel: string;
  outputPath: string;
  defaultOutputPath: string;
  [subtitleField: string]: unknown;
  whisperModelsBaseURL?: string;
  keepFillerWords?: boolean;
  evenLoudness?: string;
}

export interface SaveSettingsInput {
  openAIAPIKey: string;
  clearOpenAIAPIKey: boolean;
  openAIModel: string;
  openAIBaseURL: string;
  locale: string;
  theme: string;
  whisperCLIPath: string;
  whisperModelPath: string;
  ffmpegPath: string;
  ffprobePath: string;
  fcMatchPath: string;
  fontsDir: string;
  watermarkImagePath: string;
  clearWatermarkImage: boolean;
  watermarkPosition: string;
  offlineSegmentation: boolean;
  ollamaPath: string;
  ollamaEmbedModel: string;
  outputPath: string;
  whisperModelsBaseURL?: string;
  keepFillerWords?: boolean;
  evenLoudness?: string;
}

export type TightenPace = 'natural' | 'fast' | 'extra-fast';
export type RemovalReason = 'pause' | 'filler' | 'repeat';

/** ProposeRemovals options; `removals` are the cut's current ones (range-relative), never proposed again. */
export interface ProposeRemovalsOptions {
  pace: TightenPace;
  fillers: boolean;
  repeats: boolean;
  removals?: { startMs: number; endMs: number }[];
}

/** Spans relative to the range start, like the editor's removals. */
export interface ProposedRemovalsView {
  removals: { startMs: number; endMs: number; reason: RemovalReason }[];
  savedMs: number;
}

export type SaveSubtitleStyleInput = Record<string, unknown>;

export interface HardwareAccelStatus {
  platform: string;
  codec: string;
  available: boolean;
  enabled: boolean;
  active: boolean;
}

export interface DependencyState {
  name: string;
  ok: boolean;
  version?: string;
  configuredPath: string;
  resolvedPath?: string;
  error?: string;
  errorKind?: 'not_installed' | 'invalid_output' | 'run_failed' | string;
}

export interface DependencyReport {
  ffmpegVersion: string;
  ffprobeVersion: string;
  dependencies: DependencyState[] | null;
  /** whisper-cli, then the speech model file ("whisper-model"). */
  speech?: DependencyState[] | null;
  /** The desktop window's video decoder ("gstreamer-libav"); absent in serve mode, where the browser decodes. */
  window?: DependencyState[] | null;
}

export interface SpeechModelView {
  name: string;
  fileName: string;
  /** Published download size, rounded. */
  sizeBytes: number;
  englishOnly: boolean;
  present: boolean;
  path: string;
  fileBytes: number;
  /** Bytes of an interrupted download that the next download continues. */
  partialBytes: number;
  active: boolean;
}

export interface SpeechModelsView {
  baseURL: string;
  modelsDir: string;
  modelPath: string;
  /** The model being downloaded, '' when none. */
  downloading: string;
  models: SpeechModelView[];
}

export interface SpeechModelProgress {
  model: string;
  percent: number;
  downloadedBytes: number;
  totalBytes: number;
  downloadedMB: number;
  totalMB: number;
  bytesPerSecond: number;
  secondsLeft: number;
}

export interface UpdateInfo {
  hasUpdate: boolean;
  latestVersion: string;
  mandatory: boolean;
  downloadUrl: string;
  releaseNotes: string;
}

/** A transcription that was running when the page asked; events carry it on from there. */
export interface RunningTranscriptionView {
  id: string;
  filePath: string;
  progress: number;
  liveSegments: string[] | null;
  frameBase64: string;
}

/** The last progress report of a running render job. */
export interface RunningCutJobView {
  jobId: string;
  historyRecordId: string;
  sourceFileName: string;
  sourceFilePath?: string;
  platform: string;
  current: number;
  total: number;
  stage: string;
  /** Share of the whole job done, 0 to 100. */
  percent?: number;
  /** Estimated time left; absent while unknown. */
  timeLeftMs?: number;
  /** The cuts the job renders (source milliseconds). */
  ranges?: { startMs: number; endMs: number }[] | null;
}

/** What a path field of the in-page file browser asks for. */
export type BrowseKind = 'video' | 'clip' | 'image' | 'watermark' | 'audio' | 'font' | 'executable' | 'model' | 'folder';

export interface FolderEntryView {
  name: string;
  kind: 'folder' | 'file';
  size: number;
  /** RFC 3339, UTC. */
  modified: string;
  /** A symbolic link, described by what it points to. */
  link: boolean;
  /** A folder that can be opened, a file that can be read. */
  readable: boolean;
}

export interface FolderListingView {
  path: string;
  /** "" at "/". */
  parent: string;
  /** When the path named a file: its name (path is then its folder). */
  file: string;
  home: string;
  truncated: boolean;
  entries: FolderEntryView[] | null;
}

export interface RunningJobsView {
  transcriptions: RunningTranscriptionView[] | null;
  cutJobs: RunningCutJobView[] | null;
}

export interface StartupInfo {
  /** "serve" under `brisklet serve` (a browser), "window" in the program's own window. */
  mode: 'serve' | 'window';
  /** The system's language tag ("en-GB"); "" when unknown. */
  systemLanguage: string;
  /** The locale the user chose, "" when none was ever stored. */
  storedLocale: string;
}

/** ProposeFocusKeyframes: keyframes and shots relative to the cut's start; x as the editor's. */
export interface FocusProposal {
  keyframes: { atMs: number; x: number; transition: string }[];
  shots: { startMs: number; endMs: number }[];
  facesFound: number;
  /** The proposed layout from the start of each shot (absent from older back ends). */
  layouts?: { atMs: number; layout: string; x?: number; x2?: number }[];
}
