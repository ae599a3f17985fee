// One typed wrapper per bound method of the back end; each returns the method's promise and
// rejects with the back end's error text unchanged.
import { call } from './transport';
import type * as T from './types';

/** Calls a method that answers a list; the back end sends null for an empty one. */
async function callList<Item>(method: string, ...args: unknown[]): Promise<Item[]> {
  return (await call<Item[] | null>(method, ...args)) ?? [];
}

// Transcription jobs
export const TranscribeFile = (filePath: string, audioOutputDir: string) => call<string>('TranscribeFile', filePath, audioOutputDir);
export const CancelTranscription = (jobId: string) => call<void>('CancelTranscription', jobId);
/** Transcriptions stopped part-way (crash, kill, cancel); TranscribeFile of the same file resumes one. */
export const ListInterruptedTranscriptions = () => callList<T.InterruptedTranscriptionView>('ListInterruptedTranscriptions');
export const DiscardInterruptedTranscription = (filePath: string) => call<void>('DiscardInterruptedTranscription', filePath);

// Start-up: jobs already running (a reload, a second window) and how this launch runs
export const ListRunningJobs = () => call<T.RunningJobsView>('ListRunningJobs');
export const GetStartupInfo = () => call<T.StartupInfo>('GetStartupInfo');

// History and dashboard
export const ListTranscriptionHistory = () => callList<T.HistoryItemView>('ListTranscriptionHistory');
export const ListRecentTranscriptions = (limit: number) => callList<T.HistoryItemView>('ListRecentTranscriptions', limit);
export const GetTranscriptionHistory = (id: string) => call<T.HistoryDetailView>('GetTranscriptionHistory', id);
export const UpdateTranscriptionCutOptions = (id: string, options: T.CutOptionsView) =>
  call<void>('UpdateTranscriptionCutOptions', id, options);
/** Word edits applied as one change to the revision they were made on; the record as saved. */
export const UpdateTranscriptWords = (id: string, revision: string, edits: T.TranscriptWordEdit[]) =>
  call<T.HistoryDetailView>('UpdateTranscriptWords', id, revision, edits);
/** The user's preferred spellings, applied to every new transcript. */
export const GetTranscriptGlossary = () => call<string[] | null>('GetTranscriptGlossary');
/** Stores the list (cleaned by the back end) and answers with what was stored. */
export const SaveTranscriptGlossary = (entries: string[]) => call<string[] | null>('SaveTranscriptGlossary', entries);
export const DeleteTranscriptionHistory = (id: string) => call<void>('DeleteTranscriptionHistory', id);
export const DeleteAllTranscriptionHistory = () => call<void>('DeleteAllTranscriptionHistory');
export const GetDashboardStats = () => call<T.DashboardStatsView>('GetDashboardStats');

// Focus keyframes proposed from the faces of a cut (times relative to the cut)
export const ProposeFocusKeyframes = (historyRecordId: string, sourceFilePath: string, startMs: number, endMs: number) =>
  call<T.FocusProposal>('ProposeFocusKeyframes', historyRecordId, sourceFilePath, Math.round(startMs), Math.round(endMs));
export const CancelFocusProposal = (historyRecordId: string) => call<void>('CancelFocusProposal', historyRecordId);

// Suggestions
export const SuggestCutsFromHistory = (id: string) => call<T.SuggestionReply>('SuggestCutsFromHistory', id);
export const SuggestCutsOffline = (id: string) => call<T.SuggestionReply>('SuggestCutsOffline', id);
export const SnapCutBounds = (id: string, ranges: { startMs: number; endMs: number }[]) => callList<T.SnappedRange>('SnapCutBounds', id, ranges);

// Subtitles and fonts
export const ProposeRemovals = (historyRecordId: string, startMs: number, endMs: number, options: T.ProposeRemovalsOptions) =>
  call<T.ProposedRemovalsView>('ProposeRemovals', historyRecordId, startMs, endMs, options);
export const GetSubtitleCues = (input: T.GetSubtitleCuesInput) => callList<T.SubtitleCueView>('GetSubtitleCues', input);
export const GetCaptionLayout = (input: T.GetCaptionLayoutInput) => call<unknown>('GetCaptionLayout', input);
export const GetAvailableFonts = () => callList<string>('GetAvailableFonts');
export const GetFontsDirStatus = () => call<T.FontsDirStatusView>('GetFontsDirStatus');
export const GetFontResolution = (family: string) => call<T.FontResolutionView>('GetFontResolution', family);

// Render jobs, drafts and rendered clips
export const StartCutJob = (input: T.StartCutJobInput) => call<string>('StartCutJob', input);
export const CancelCutJob = (jobId: string) => call<void>('CancelCutJob', jobId);
export const SaveCutDraft = (draft: T.CutDraftPayload) => call<void>('SaveCutDraft', draft);
export const GetCutDraft = (id: string) => call<T.CutDraftPayload | null>('GetCutDraft', id);
export const ClearCutDraft = (id: string) => call<void>('ClearCutDraft', id);
export const ListCutsForHistory = (id: string) => callList<T.HistoryCutView>('ListCutsForHistory', id);
export const DeleteAllCutsForHistory = (id: string) => call<void>('DeleteAllCutsForHistory', id);
export const DeleteCutFile = (id: string, filePath: string) => call<void>('DeleteCutFile', id, filePath);

// Preview server and thumbnails
export const GetPreviewBaseURL = () => call<string>('GetPreviewBaseURL');
export const OpenPreviewSession = (videoPath: string) => call<string>('OpenPreviewSession', videoPath);
export const ClosePreviewSession = (sessionId: string) => call<void>('ClosePreviewSession', sessionId);
export const GetThumbnailBase64 = (videoPath: string) => call<string>('GetThumbnailBase64', videoPath);
export const GenerateThumbnailBase64 = (videoPath: string) => call<string>('GenerateThumbnailBase64', videoPath);

// Settings
export const GetSettings = () => call<T.SettingsView>('GetSettings');
export const SaveSettings = (input: T.SaveSettingsInput) => call<void>('SaveSettings', input);
export const SaveSubtitleStyle = (input: T.SaveSubtitleStyleInput) => call<void>('SaveSubtitleStyle', input);
export const GetHardwareAccelStatus = () => call<T.HardwareAccelStatus>('GetHardwareAccelStatus');
export const SetHardwareAcceleration = (enabled: boolean) => call<void>('SetHardwareAcceleration', enabled);

// Dependency checks
export const CheckSystemDependencies = () => call<T.DependencyReport>('CheckSystemDependencies');
export const ProbeAudioDuration = (mediaPath: string) => call<number>('ProbeAudioDuration', mediaPath);

// Speech models
export const ListSpeechModels = () => call<T.SpeechModelsView>('ListSpeechModels');
export const DownloadSpeechModel = (name: string) => call<{ model: string; path: string }>('DownloadSpeechModel', name);
export const CancelSpeechModelDownload = () => call<boolean>('CancelSpeechModelDownload');

// Desktop integration
export const SelectFile = () => call<string>('SelectFile');
export const SelectClipFile = () => call<string>('SelectClipFile');
export const SelectImageFile = () => call<string>('SelectImageFile');
export const SelectWatermarkImage = () => call<string>('SelectWatermarkImage');
export const SelectBackgroundAudio = () => call<string>('SelectBackgroundAudio');
export const SelectBinaryFile = () => call<string>('SelectBinaryFile');
export const SelectOutputDir = () => call<string>('SelectOutputDir');
/** One folder for the in-page file browser; an empty path opens the kind's start folder. */
export const ListFolder = (path: string, kind: T.BrowseKind, showHidden: boolean) => call<T.FolderListingView>('ListFolder', path, kind, showHidden);
/** The folder the browser opens at next time for this kind (a file path means its folder). */
export const RememberFolder = (kind: T.BrowseKind, path: string) => call<void>('RememberFolder', kind, path);
export const OpenCutInDefaultApp = (filePath: string) => call<void>('OpenCutInDefaultApp', filePath);
export const RevealFileInFinder = (filePath: string) => call<void>('RevealFileInFinder', filePath);
export const GetAppVersion = () => call<string>('GetAppVersion');
export const CheckForUpdate = () => call<T.UpdateInfo>('CheckForUpdate');
export const OpenUpdateDownload = (url: string) => call<void>('OpenUpdateDownload', url);
