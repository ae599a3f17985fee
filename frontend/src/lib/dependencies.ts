import type { DependencyReport, DependencyState } from '@/bridge/types';

/**
 * `speech` lists whisper-cli and its model, `window` the desktop window's video decoder; both are
 * shown beside the media tools but judged apart.
 */
export type SystemStatus =
  | { phase: 'checking'; labelKey: string }
  | { phase: 'ok'; dependencies: DependencyState[]; speech: DependencyState[]; window: DependencyState[] }
  | { phase: 'error'; dependencies: DependencyState[]; speech: DependencyState[]; window: DependencyState[]; message: string };

/** "ok" only when the report lists dependencies and all of them work. */
export function statusFromReport(report: DependencyReport | null | undefined): SystemStatus {
  const deps = report?.dependencies ?? [];
  const speech = report?.speech ?? [];
  const windowDeps = report?.window ?? [];
  if (deps.length > 0 && deps.every((d) => d.ok)) return { phase: 'ok', dependencies: deps, speech, window: windowDeps };
  const message = deps
    .filter((d) => !d.ok)
    .map((d) => `${d.name}: ${d.error && d.error !== '' ? d.error : 'unknown error'}`)
    .join('\n');
  return { phase: 'error', dependencies: deps, speech, window: windowDeps, message };
}

export function statusFromFailure(text: string): SystemStatus {
  return { phase: 'error', dependencies: [], speech: [], window: [], message: text };
}

const KIND_KEYS: Record<string, string> = {
  not_installed: 'status.deps.errorKind.notInstalled',
  invalid_output: 'status.deps.errorKind.invalidOutput',
  run_failed: 'status.deps.errorKind.runFailed',
};

export function errorKindKey(kind: string | undefined): string | null {
  return kind ? KIND_KEYS[kind] ?? null : null;
}
