// Transport to the native back end: bound-method calls over POST and named events over one
// Server-Sent Events stream. The per-launch token arrives once in the page address and is kept
// for the tab; calls send it in the X-Brisklet-Token header, media and event-stream addresses
// carry it as the "token" query. No cookie: browsers would send one to every local server.

import type { BridgeEventListener, BridgeEventName, BridgeEvents } from './events';

const TOKEN_KEY = 'brisklet.bridgeToken';

let cachedToken: string | null = null;

export function bridgeToken(): string {
  if (cachedToken !== null) return cachedToken;
  let token = '';
  try {
    token = new URLSearchParams(window.location.search).get('token') ?? '';
    if (token) sessionStorage.setItem(TOKEN_KEY, token);
    else token = sessionStorage.getItem(TOKEN_KEY) ?? '';
  } catch {
    // storage unavailable: the token of the page address still serves this page's life
  }
  cachedToken = token;
  return token;
}

/** Appends the token as a query parameter, for media elements that cannot send headers. */
export function withToken(url: string): string {
  const token = bridgeToken();
  if (!token) return url;
  return url + (url.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
}

export async function call<T = unknown>(method: string, ...args: unknown[]): Promise<T> {
  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  const token = bridgeToken();
  if (token) headers['X-Brisklet-Token'] = token;
  let res: Response;
  try {
    res = await fetch('/__bridge/call/' + encodeURIComponent(method), {
      method: 'POST',
      headers,
      credentials: 'omit',
      body: JSON.stringify(args),
    });
  } catch (e) {
    throw new Error(`network error calling ${method}: ${e instanceof Error ? e.message : String(e)}`);
  }
  let body: { result?: unknown; error?: unknown } | null = null;
  try {
    body = await res.json();
  } catch {
    body = null;
  }
  if (body && typeof body.error === 'string' && body.error !== '') throw new Error(body.error);
  if (!res.ok) throw new Error(`${method}: HTTP ${res.status}`);
  return (body?.result ?? null) as T;
}

type Listener = (data: unknown) => void;

const listeners = new Map<string, Set<Listener>>();
let source: EventSource | null = null;
let markOpen: () => void = () => {};
const opened = new Promise<void>((resolve) => {
  markOpen = resolve;
});

// Opened on the first subscription and kept for the page's life: events of a job that starts
// while nobody listens are held for its first listener (below), which needs the stream open.
function ensureSource() {
  if (source || typeof EventSource === 'undefined') return;
  source = new EventSource(withToken('/__bridge/events'));
  source.onopen = () => markOpen();
  source.onmessage = (ev) => {
    let msg: { name?: unknown; data?: unknown };
    try {
      msg = JSON.parse(ev.data);
    } catch {
      return;
    }
    if (typeof msg.name !== 'string') return;
    const set = listeners.get(msg.name);
    if (!set || set.size === 0) {
      keepUnheard(msg.name, msg.data ?? null);
      return;
    }
    deliver(set, msg.name, msg.data ?? null);
  };
}

function deliver(set: Set<Listener>, name: string, data: unknown) {
  for (const cb of [...set]) {
    try {
      cb(data);
    } catch (err) {
      console.error('event handler', name, err);
    }
  }
}

// Events of a transcription job that arrive before anyone follows it: a new job's first events
// race the answer that carries its id, and a page adopting running jobs races their final event.
// They are kept briefly and handed to the first listener of their name.
const UNHEARD_MS = 10_000;
const UNHEARD_MAX = 200;
let unheard: { name: string; data: unknown; at: number }[] = [];

function keepUnheard(name: string, data: unknown) {
  if (!name.startsWith('transcription:')) return;
  const now = Date.now();
  unheard = unheard.filter((e) => now - e.at < UNHEARD_MS).slice(-(UNHEARD_MAX - 1));
  unheard.push({ name, data, at: now });
}

function replayUnheard(name: string) {
  const now = Date.now();
  const due = unheard.filter((e) => e.name === name && now - e.at < UNHEARD_MS);
  if (due.length === 0) return;
  unheard = unheard.filter((e) => e.name !== name);
  const set = listeners.get(name);
  if (set) for (const e of due) deliver(set, name, e.data);
}

/** Subscribes a listener to a named event; any number of listeners per name. Returns the
 *  function that removes this listener alone (calling it again does nothing). */
export function on<N extends BridgeEventName>(name: N, listener: BridgeEventListener<N>): () => void {
  // Each subscription gets its own entry, so the same function subscribed twice is removed once.
  const entry: Listener = (data) => listener(data as BridgeEvents[N]);
  let set = listeners.get(name);
  if (!set) {
    set = new Set();
    listeners.set(name, set);
  }
  const first = set.size === 0;
  set.add(entry);
  ensureSource();
  // After the caller's other subscriptions of the same moment, so a kept final event comes last.
  if (first) queueMicrotask(() => replayUnheard(name));
  return () => {
    const current = listeners.get(name);
    if (!current) return;
    current.delete(entry);
    if (current.size === 0) listeners.delete(name);
  };
}

/** Delivers an event locally, as if it came from the back end (used by tests). */
export function dispatchLocal<N extends BridgeEventName>(name: N, data: BridgeEvents[N]): void {
  for (const cb of [...(listeners.get(name) ?? [])]) cb(data);
}

/** Opens the event stream early so events of just-started jobs are not missed. */
export function connectEvents(): void {
  ensureSource();
}

/** Resolves once the event stream is open (at once where there is none, as in tests; after
 *  `maxWaitMs` at the latest), so that state read from the back end afterwards is not overtaken
 *  by events sent in between. */
export function whenEventsOpen(maxWaitMs = 3000): Promise<void> {
  ensureSource();
  if (typeof EventSource === 'undefined') return Promise.resolve();
  return Promise.race([opened, new Promise<void>((resolve) => setTimeout(resolve, maxWaitMs))]);
}
