// Sorts an error text into a kind so that screens can show a friendly title and hint.

export type ErrorKind =
  | 'generic'
  | 'aiQuota'
  | 'aiAuth'
  | 'network'
  | 'diskSpace'
  | 'permission'
  | 'fileNotFound'
  | 'dependencyMissing'
  | 'unsupportedFormat'
  | 'encode';

// Order matters: the first matching pattern wins. The file's own format comes before the missing
// component: a conversion error names ffmpeg even when ffmpeg ran fine and the input was a text
// file or a video without sound.
const PATTERNS: [ErrorKind, RegExp][] = [
  ['aiQuota', /quota|rate.?limit|429|insufficient_quota|too many requests/i],
  ['aiAuth', /\b401\b|\b403\b|unauthorized|invalid api key|incorrect api key|authentication/i],
  ['network', /network|timeout|timed out|dns|econnrefused|connection (refused|reset)|no such host|dial tcp|i\/o timeout|enotfound/i],
  ['diskSpace', /no space left|enospc|disk (is )?full|not enough space/i],
  ['permission', /permission denied|eacces|eperm|operation not permitted|access is denied/i],
  ['fileNotFound', /no such file|enoent|file (not found|does not exist)|cannot find the file/i],
  ['unsupportedFormat', /unsupported|invalid data found|does not contain any stream|could not (find|read).*(codec|format|stream)|moov atom not found|not a valid|unrecognized format/i],
  ['dependencyMissing', /ffmpeg|ffprobe|whisper|fc-match|ollama|executable file not found|command not found|not installed|binary not found/i],
  ['encode', /encod|decod|conversion failed|av\w*error|libx264|videotoolbox|pixel format|filtergraph|muxer|demuxer/i],
];

export const ERROR_KINDS: ErrorKind[] = ['generic', ...PATTERNS.map(([k]) => k)];

export function classifyError(text: string | null | undefined): ErrorKind {
  const trimmed = (text ?? '').trim();
  if (!trimmed) return 'generic';
  for (const [kind, re] of PATTERNS) if (re.test(trimmed)) return kind;
  return 'generic';
}

export interface ClassifiedError {
  kind: ErrorKind;
  titleKey: string;
  hintKey: string;
  /** Values the title and hint texts take ({address}). */
  params: Record<string, string>;
  detail: string;
}

/** What was being attempted, when a screen knows it: a connection failure then says which one. */
export type ErrorSource = 'suggestions' | 'modelDownload';

/** The host (and port) a transport error names: "dial tcp 127.0.0.1:9: connect: …", "lookup host: no such host". */
export function failedAddress(text: string): string {
  const dial = /dial tcp ([^\s:]+:\d+)/.exec(text);
  if (dial) return dial[1];
  const lookup = /lookup ([^\s:]+)/.exec(text);
  return lookup ? lookup[1] : '';
}

export function describeError(text: string | null | undefined, source?: ErrorSource, fallbackAddress = ''): ClassifiedError {
  const kind = classifyError(text);
  const detail = (text ?? '').trim();
  if (kind === 'network' && source === 'suggestions') {
    const address = failedAddress(detail) || fallbackAddress;
    const titleKey = address ? 'error.title.suggestionServiceAt' : 'error.title.suggestionService';
    return { kind, titleKey, hintKey: 'error.hint.suggestionService', params: { address }, detail };
  }
  if (kind === 'network' && source === 'modelDownload') {
    return { kind, titleKey: 'error.title.modelDownloadOffline', hintKey: 'error.hint.modelDownloadOffline', params: {}, detail };
  }
  return { kind, titleKey: 'error.title.' + kind, hintKey: 'error.hint.' + kind, params: {}, detail };
}

export function errorText(err: unknown): string {
  if (err instanceof Error) return err.message;
  if (typeof err === 'string') return err;
  return String(err ?? '');
}

// Lines of a tool's banner and stream listing: version, build flags, library versions, input and
// output descriptions (indented), mapping and key hints. They say nothing about what went wrong.
const NOISE = /^(\s|ffmpeg version|ffprobe version|Input #|Output #|Stream mapping:|Press \[q\])/;

/** What a person needs from a long error text: its first line (where it failed) and the last
 *  meaningful lines of the tool's output (why), without the banner. */
export function errorCause(text: string | null | undefined, tailLines = 3): string {
  const lines = (text ?? '').split(/\r?\n/).filter((l) => l.trim() !== '');
  if (lines.length === 0) return '';
  const [head, ...rest] = lines;
  const meaningful = rest.filter((l) => !NOISE.test(l)).map((l) => l.trim());
  return [head.trim(), ...meaningful.slice(-tailLines)].join('\n');
}

/** True for the back end's answers to a transcription id that names no stored record. */
export function isMissingRecordError(text: string): boolean {
  return /no such file|invalid id|not exist/i.test(text);
}
