import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

describe('bridge transport', () => {
  const store = new Map<string, string>();
  let fetchMock: ReturnType<typeof vi.fn>;

  beforeEach(() => {
    vi.resetModules();
    store.clear();
    vi.stubGlobal('window', { location: { search: '?token=abc123' } });
    vi.stubGlobal('sessionStorage', { getItem: (k: string) => store.get(k) ?? null, setItem: (k: string, v: string) => store.set(k, v) });
    fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
  });
  afterEach(() => vi.unstubAllGlobals());

  const reply = (status: number, body: unknown) => Promise.resolve({ ok: status < 300, status, json: () => Promise.resolve(body) });

  it('posts the arguments as a JSON array with the token and resolves the result', async () => {
    fetchMock.mockReturnValue(reply(200, { result: 'tx-0123456789abcdef' }));
    const { TranscribeFile } = await import('./methods');
    await expect(TranscribeFile('/v/a b.mp4', '')).resolves.toBe('tx-0123456789abcdef');
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/__bridge/call/TranscribeFile');
    expect(init.method).toBe('POST');
    expect(JSON.parse(init.body)).toEqual(['/v/a b.mp4', '']);
    expect(init.headers['X-Brisklet-Token']).toBe('abc123');
    expect(store.get('brisklet.bridgeToken')).toBe('abc123');
  });

  it('rejects with the back end text unchanged', async () => {
    fetchMock.mockReturnValue(reply(200, { error: 'transcription tx-1 not found or already finished' }));
    const { CancelTranscription } = await import('./methods');
    await expect(CancelTranscription('tx-1')).rejects.toThrow(/^transcription tx-1 not found or already finished$/);
  });

  it('keeps the token from the session after the address lost it', async () => {
    store.set('brisklet.bridgeToken', 'kept');
    vi.stubGlobal('window', { location: { search: '' } });
    fetchMock.mockReturnValue(reply(200, { result: null }));
    const { GetCutDraft } = await import('./methods');
    await expect(GetCutDraft('h')).resolves.toBeNull();
    expect(fetchMock.mock.calls[0][1].headers['X-Brisklet-Token']).toBe('kept');
  });

  it('sends no cookie and carries the token as a query on media and event addresses', async () => {
    fetchMock.mockReturnValue(reply(200, { result: null }));
    const { GetCutDraft } = await import('./methods');
    const { withToken } = await import('./transport');
    await GetCutDraft('h');
    expect(fetchMock.mock.calls[0][1].credentials).toBe('omit');
    expect(withToken('/preview?path=%2Fa.mp4')).toBe('/preview?path=%2Fa.mp4&token=abc123');
    expect(withToken('/__bridge/events')).toBe('/__bridge/events?token=abc123');
  });

  it('reports an HTTP failure without a body', async () => {
    fetchMock.mockReturnValue(Promise.resolve({ ok: false, status: 401, json: () => Promise.reject(new Error('no json')) }));
    const { GetSettings } = await import('./methods');
    await expect(GetSettings()).rejects.toThrow('GetSettings: HTTP 401');
  });

  describe('list answers', () => {
    const lists = [
      ['ListTranscriptionHistory', []],
      ['ListRecentTranscriptions', [8]],
      ['GetSubtitleCues', [{ historyId: 'h', startMs: 0, endMs: 1, styleJson: '', removals: [], manualOffsetMs: 0 }]],
      ['GetAvailableFonts', []],
      ['ListCutsForHistory', ['h']],
    ] as const;

    it.each(lists)('%s gives an empty list where the back end sends null, and the list as sent otherwise', async (name, args) => {
      const methods = (await import('./methods')) as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
      fetchMock.mockReturnValueOnce(reply(200, { result: null }));
      await expect(methods[name](...args)).resolves.toEqual([]);
      fetchMock.mockReturnValueOnce(reply(200, { result: ['x'] }));
      await expect(methods[name](...args)).resolves.toEqual(['x']);
      expect(JSON.parse(fetchMock.mock.calls[0][1].body)).toEqual(args);
    });
  });

  describe('event listeners', () => {
    type FakeSource = { url: string; closed: boolean; onmessage: ((ev: { data: string }) => void) | null };
    let sources: FakeSource[];

    beforeEach(() => {
      sources = [];
      vi.stubGlobal(
        'EventSource',
        class {
          onmessage = null;
          onopen = null;
          closed = false;
          constructor(public url: string) {
            sources.push(this);
          }
          close() {
            this.closed = true;
          }
        },
      );
    });

    const send = (name: string, data: unknown) => sources[0].onmessage!({ data: JSON.stringify({ name, data }) });

    it('opens one stream on the first listener and keeps it after the last one leaves', async () => {
      const { on } = await import('./transport');
      expect(sources).toHaveLength(0);
      const stopA = on('cut:progress', () => {});
      const stopB = on('cut:job:done', () => {});
      stopA();
      stopB();
      on('cut:job:cancelled', () => {});
      expect(sources).toHaveLength(1);
      expect(sources[0].url).toBe('/__bridge/events?token=abc123');
      expect(sources[0].closed).toBe(false);
    });

    it('removes only the listener whose unsubscribe is called, however often it is called', async () => {
      const { on } = await import('./transport');
      const save: unknown[] = [];
      const other: unknown[] = [];
      on('app:save-before-close', (d) => save.push(d));
      const stopOther = on('app:save-before-close', (d) => other.push(d));
      send('app:save-before-close', null);
      stopOther();
      stopOther();
      send('app:save-before-close', null);
      expect(save).toEqual([null, null]);
      expect(other).toEqual([null]);
    });

    it('treats each subscription of the same function as its own', async () => {
      const { on } = await import('./transport');
      const got: unknown[] = [];
      const listener = (d: { jobId: string }) => got.push(d.jobId);
      const first = on('cut:job:cancelled', listener);
      on('cut:job:cancelled', listener);
      first();
      first();
      send('cut:job:cancelled', { jobId: 'job-1', historyRecordId: 'h' });
      expect(got).toEqual(['job-1']);
    });

    it('keeps a job event for the next listener once the last one has left', async () => {
      const { on } = await import('./transport');
      const early: unknown[] = [];
      const late: unknown[] = [];
      const stop = on('transcription:tx-1:progress', (d) => early.push(d.progress));
      send('transcription:tx-1:progress', { progress: 10, status: 'processing' });
      stop();
      send('transcription:tx-1:progress', { progress: 20, status: 'processing' });
      on('transcription:tx-1:progress', (d) => late.push(d.progress));
      await Promise.resolve();
      expect(early).toEqual([10]);
      expect(late).toEqual([20]);
    });
  });

  it('hands events of a job that nobody followed yet to its first listener, and only recent ones', async () => {
    const sources: { onmessage: ((ev: { data: string }) => void) | null }[] = [];
    vi.stubGlobal(
      'EventSource',
      class {
        onmessage = null;
        onopen = null;
        constructor() {
          sources.push(this);
        }
      },
    );
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const { on, connectEvents } = await import('./transport');
      connectEvents();
      const send = (name: string, data: unknown) => sources[0].onmessage!({ data: JSON.stringify({ name, data }) });
      send('transcription:tx-old:progress', { progress: 5 });
      vi.setSystemTime(Date.now() + 11_000);
      send('transcription:tx-1:progress', { progress: 40 });
      send('transcription:tx-1:complete', { historyRecordId: 'h1' });
      send('cut:progress', { jobId: 'job-1' });

      const got: unknown[] = [];
      on('transcription:tx-1:progress', (d) => got.push(['progress', d]));
      on('transcription:tx-1:complete', (d) => got.push(['complete', d]));
      on('transcription:tx-old:progress', (d) => got.push(['old', d]));
      on('cut:progress', (d) => got.push(['cut', d]));
      await Promise.resolve();
      expect(got).toEqual([
        ['progress', { progress: 40 }],
        ['complete', { historyRecordId: 'h1' }],
      ]);

      // Handed over once: a later listener of the same name gets only new events.
      send('transcription:tx-1:progress', { progress: 50 });
      expect(got.at(-1)).toEqual(['progress', { progress: 50 }]);
      expect(got).toHaveLength(3);
    } finally {
      vi.useRealTimers();
    }
  });
});
