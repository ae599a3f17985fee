// Per-row editor states kept in memory while the workspace shows, and their timed writes to
// local storage: 500 ms after a change (one pending write at a time), at once on close or exit.

export interface EditorStateStore<S> {
  read: (key: string) => S | null;
  write: (key: string, state: S) => void;
  remove: (key: string) => void;
  /** What of the state in memory the stored one lacks (fields kept in memory only). */
  withMemory?: (stored: S, inMemory: S) => S;
}

export const EDITOR_WRITE_DELAY_MS = 500;

export class EditorStates<S> {
  private states = new Map<string, S>();
  private pending: { key: string; timer: ReturnType<typeof setTimeout> } | null = null;

  constructor(private store: EditorStateStore<S>, private delayMs = EDITOR_WRITE_DELAY_MS) {}

  /** Reads the stored state of every key that has none in memory yet. */
  loadMissing(keys: Iterable<string>): void {
    for (const key of keys) {
      if (this.states.has(key)) continue;
      const stored = this.store.read(key);
      if (stored) this.states.set(key, stored);
    }
  }

  /** The state an editor opens with: stored (with what memory alone holds), else in memory, else defaults. */
  stateForOpening(key: string, defaults: () => S): S {
    const stored = this.store.read(key);
    const memory = this.states.get(key);
    const state = stored ? (memory && this.store.withMemory ? this.store.withMemory(stored, memory) : stored) : (memory ?? defaults());
    this.states.set(key, state);
    return state;
  }

  get(key: string): S | undefined {
    return this.states.get(key);
  }

  /** A change from the editor: kept in memory, written a little later. */
  change(key: string, state: S): void {
    this.states.set(key, state);
    if (this.pending && this.pending.key !== key) this.flush();
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = { key, timer: setTimeout(() => this.flush(), this.delayMs) };
  }

  /** Writes any pending change now. */
  flush(): void {
    if (!this.pending) return;
    const { key, timer } = this.pending;
    clearTimeout(timer);
    this.pending = null;
    const state = this.states.get(key);
    if (state !== undefined) this.store.write(key, state);
  }

  /** Closing the editor: write this row's state at once. */
  close(key: string, state: S): void {
    this.states.set(key, state);
    if (this.pending?.key === key) {
      clearTimeout(this.pending.timer);
      this.pending = null;
    }
    this.store.write(key, state);
  }

  /** The row's key changed (range adjusted): the state follows it. */
  rename(oldKey: string, newKey: string): void {
    if (oldKey === newKey) return;
    if (this.pending?.key === oldKey) this.flush();
    const state = this.states.get(oldKey);
    if (state === undefined) return;
    this.states.delete(oldKey);
    this.store.remove(oldKey);
    this.states.set(newKey, state);
    this.store.write(newKey, state);
  }

  /** Rows deleted: forget their states here and in storage. */
  forget(keys: Iterable<string>): void {
    for (const key of keys) {
      if (this.pending?.key === key) {
        clearTimeout(this.pending.timer);
        this.pending = null;
      }
      this.states.delete(key);
      this.store.remove(key);
    }
  }
}
