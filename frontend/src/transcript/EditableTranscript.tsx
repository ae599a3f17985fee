// The transcript as words the user can correct: click a word (or select a run) to edit it in
// place; with the keyboard, arrows move between words, Shift+arrows extend, Enter edits. A long
// transcript is laid out in blocks of words and only the blocks near the view are mounted.
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useWindowSlice } from '@/lib/useWindowing';
import { inlineBlockHeights } from '@/lib/windowing';
import { editFromSelection, joinWords, selectionRange, type TranscriptWord, type WordEdit } from '@/lib/transcript/transcriptEdit';
import { useT } from '@/stores/LocaleProvider';
import { WordEditor } from './WordEditor';

interface Props {
  words: readonly TranscriptWord[];
  /** Indices of words the find bar highlights. */
  highlighted: ReadonlySet<number>;
  busy: boolean;
  save(edits: WordEdit[]): Promise<boolean>;
}

interface Selection {
  anchor: number;
  focus: number;
}

/** Words per block: a block is mounted or stands as empty space of its height. */
const BLOCK_WORDS = 200;
const LINE_PX = 23;
const WORDS_PER_LINE = 12;
const OVERSCAN_PX = 400;

/** Height of a block not yet measured, from its number of words. */
function estimatedHeight(words: number): number {
  return Math.ceil(words / WORDS_PER_LINE) * LINE_PX;
}

function sum(values: readonly number[], from: number, to: number): number {
  let total = 0;
  for (let i = from; i < to; i++) total += values[i];
  return total;
}

// The word classes never conflict, so they are joined as they are: merging them per word costs
// more than the rest of a block's render.
const WORD = 'cursor-text rounded-sm px-px hover:bg-primary/10';
const WORD_EDITED = ' underline decoration-primary decoration-dotted decoration-2 underline-offset-4';
const WORD_FOUND = ' bg-amber-300/50 dark:bg-amber-400/30';
const WORD_SELECTED = ' group-focus:outline group-focus:outline-1 group-focus:outline-primary';

function wordClass(edited: boolean, found: boolean, selected: boolean): string {
  return WORD + (edited ? WORD_EDITED : '') + (found ? WORD_FOUND : '') + (selected ? WORD_SELECTED : '');
}

/** Word index of a DOM node inside a word span, or -1. */
function wordIndexOf(node: Node | null): number {
  const el = node instanceof Element ? node : node?.parentElement;
  const span = el?.closest('[data-word-index]');
  return span ? Number(span.getAttribute('data-word-index')) : -1;
}

export function EditableTranscript({ words, highlighted, busy, save }: Props) {
  const t = useT();
  const [sel, setSel] = useState<Selection>({ anchor: 0, focus: 0 });
  const [editing, setEditing] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const range = selectionRange(sel.anchor, sel.focus);

  // A shorter transcript after a save keeps the selection inside it.
  useEffect(() => {
    if (sel.anchor >= words.length || sel.focus >= words.length) {
      const last = Math.max(0, words.length - 1);
      setSel({ anchor: Math.min(sel.anchor, last), focus: Math.min(sel.focus, last) });
    }
  }, [words.length, sel]);

  const blockCount = Math.ceil(words.length / BLOCK_WORDS);
  const [measured, setMeasured] = useState<ReadonlyMap<number, number>>(new Map());
  const heights = useMemo(
    () =>
      Array.from({ length: blockCount }, (_, b) => measured.get(b) ?? estimatedHeight(Math.min(BLOCK_WORDS, words.length - b * BLOCK_WORDS))),
    [blockCount, measured, words.length],
  );
  const list = useRef<HTMLDivElement>(null);
  const slice = useWindowSlice(list, heights, OVERSCAN_PX, box);
  // The blocks of a run being edited stay mounted with those in view.
  let firstBlock = Math.min(slice.first, blockCount);
  let endBlock = Math.min(slice.end, blockCount);
  if (editing) {
    firstBlock = Math.min(firstBlock, Math.floor(range.fromIndex / BLOCK_WORDS));
    endBlock = Math.max(endBlock, Math.floor(Math.max(range.fromIndex, range.toIndex - 1) / BLOCK_WORDS) + 1);
  }

  // Mounted blocks report their real height, which replaces the estimate. They run inline as one
  // text, so a block's height is the distance from its first line to the next block's.
  const run = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    const el = run.current;
    if (!el) return;
    const nodes = [...el.querySelectorAll<HTMLElement>('[data-block]')];
    if (nodes.length === 0) return;
    const tops = nodes.map((node) => node.getBoundingClientRect().top);
    const got = inlineBlockHeights(tops, el.getBoundingClientRect().bottom);
    let changed: Map<number, number> | null = null;
    nodes.forEach((node, i) => {
      const b = Number(node.dataset.block);
      const h = Math.round(got[i]);
      if (h > 0 && measured.get(b) !== h) {
        changed ??= new Map(measured);
        changed.set(b, h);
      }
    });
    if (changed) setMeasured(changed);
  }, [firstBlock, endBlock, words, measured, editing, highlighted]);

  // The word with the keyboard focus stays in view; when its block is not mounted, the view first
  // moves to the block and the word is brought into view once it is there.
  const pendingFocus = useRef<number | null>(null);
  useEffect(() => {
    pendingFocus.current = sel.focus;
  }, [sel.focus]);
  useEffect(() => {
    const focus = pendingFocus.current;
    if (focus === null) return;
    const span = box.current?.querySelector(`[data-word-index="${focus}"]`);
    if (span) {
      span.scrollIntoView({ block: 'nearest' });
      pendingFocus.current = null;
    } else if (box.current && words.length > 0) {
      box.current.scrollTop = sum(heights, 0, Math.floor(focus / BLOCK_WORDS));
    }
  }, [sel.focus, firstBlock, endBlock, heights, words.length]);

  const stopEditing = () => {
    setEditing(false);
    box.current?.focus();
  };

  const commit = async (typed: string) => {
    const result = editFromSelection(words, range.fromIndex, range.toIndex, typed);
    if (result.kind === 'unchanged') return stopEditing();
    if (await save([result.edit])) {
      setSel({ anchor: range.fromIndex, focus: range.fromIndex });
      stopEditing();
    }
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (editing || words.length === 0) return;
    const last = words.length - 1;
    const move = (to: number) => {
      e.preventDefault();
      const focus = Math.max(0, Math.min(last, to));
      setSel((s) => ({ anchor: e.shiftKey ? s.anchor : focus, focus }));
    };
    if (e.key === 'ArrowRight') move(sel.focus + 1);
    else if (e.key === 'ArrowLeft') move(sel.focus - 1);
    else if (e.key === 'Home') move(0);
    else if (e.key === 'End') move(last);
    else if (e.key === 'Enter' || e.key === 'F2') {
      e.preventDefault();
      setEditing(true);
    } else if (e.key === 'Escape' && sel.anchor !== sel.focus) {
      e.preventDefault();
      setSel((s) => ({ anchor: s.focus, focus: s.focus }));
    }
  };

  // A click edits one word; Shift+click, or a run selected with the mouse, edits the run.
  const onMouseUp = (e: React.MouseEvent) => {
    if (editing || busy) return;
    const dom = window.getSelection();
    let anchor = wordIndexOf(e.target as Node);
    let focus = anchor;
    if (dom && !dom.isCollapsed) {
      const a = wordIndexOf(dom.anchorNode);
      const f = wordIndexOf(dom.focusNode);
      if (a >= 0 && f >= 0) [anchor, focus] = [a, f];
      dom.removeAllRanges();
    } else if (e.shiftKey && anchor >= 0) {
      anchor = sel.anchor;
    }
    if (focus < 0) return;
    setSel({ anchor, focus });
    setEditing(true);
  };

  const wordParts = (from: number, to: number): React.ReactNode[] => {
    const parts: React.ReactNode[] = [];
    for (let i = from; i < to; i++) {
      if (editing && i === range.fromIndex) {
        parts.push(
          <WordEditor
            key={`edit-${i}`}
            initial={joinWords(words, range.fromIndex, range.toIndex)}
            busy={busy}
            onSave={(text) => void commit(text)}
            onCancel={stopEditing}
          />,
          ' ',
        );
        i = range.toIndex - 1;
        continue;
      }
      // The rest of a run being edited that began in an earlier block.
      if (editing && i > range.fromIndex && i < range.toIndex) continue;
      const w = words[i];
      const selected = i >= range.fromIndex && i < range.toIndex;
      parts.push(
        <span
          key={i}
          data-word-index={i}
          data-edited={w.edited ? 'true' : undefined}
          title={w.edited ? t('transcriptEdit.editedWord') : undefined}
          className={wordClass(w.edited === true, highlighted.has(i), selected)}
        >
          {w.text}
        </span>,
        ' ',
      );
    }
    return parts;
  };

  const blocks: React.ReactNode[] = [];
  for (let b = firstBlock; b < endBlock; b++) {
    blocks.push(
      <span key={b} data-block={b}>
        {wordParts(b * BLOCK_WORDS, Math.min(words.length, (b + 1) * BLOCK_WORDS))}
      </span>,
    );
  }

  return (
    <div
      ref={box}
      tabIndex={0}
      role="group"
      aria-label={t('transcriptEdit.regionLabel')}
      aria-describedby="transcript-edit-hint"
      aria-busy={busy}
      onKeyDown={onKeyDown}
      onMouseUp={onMouseUp}
      className="group scrollbar-thin mt-4 h-48 overflow-y-auto rounded-lg border bg-background/50 p-4 text-sm leading-relaxed focus:outline-none focus-visible:ring-2 focus-visible:ring-ring"
      data-testid="transcript-text"
    >
      <div ref={list}>
        <div style={{ height: sum(heights, 0, firstBlock) }} />
        {/* One paragraph: the mounted blocks join as running text. */}
        <div ref={run} data-testid="transcript-run">
          {blocks}
        </div>
        <div style={{ height: sum(heights, endBlock, blockCount) }} />
      </div>
    </div>
  );
}
