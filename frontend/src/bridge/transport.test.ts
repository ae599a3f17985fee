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

  it('hands events of a job that nobody followed yet to its first listener, and only recent ones', async () => {
    let source: { onmessage: ((ev: { data: string }) => void) | null } | null = null;
    vi.stubGlobal(
      'EventSource',
      class {
        onmessage = null;
        onopen = null;
        constructor() {
          source = this;
        }
      },
    );
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const { on, connectEvents } = await import('./transport');
      connectEvents();
      const send = (name: string, data: unknown) => source!.onmessage!({ data: JSON.stringify({ name, data }) });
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
