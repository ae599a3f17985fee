// The in-place field that replaces the selected words while they are corrected.
import { useEffect, useRef, useState } from 'react';
import { useT } from '@/stores/LocaleProvider';

interface Props {
  initial: string;
  busy: boolean;
  onSave(text: string): void;
  onCancel(): void;
}

export function WordEditor({ initial, busy, onSave, onCancel }: Props) {
  const t = useT();
  const [text, setText] = useState(initial);
  const ref = useRef<HTMLInputElement>(null);
  useEffect(() => {
    ref.current?.focus();
    ref.current?.select();
  }, []);
  return (
    <input
      ref={ref}
      value={text}
      disabled={busy}
      aria-label={t('transcriptEdit.fieldLabel')}
      data-testid="transcript-word-input"
      size={Math.max(4, text.length + 1)}
      className="mx-0.5 rounded border border-primary bg-background px-1 py-0 text-sm outline-none ring-2 ring-primary/30"
      onChange={(e) => setText(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          onSave(text);
        } else if (e.key === 'Escape') {
          e.preventDefault();
          e.stopPropagation();
          onCancel();
        }
      }}
      onBlur={() => {
        if (!busy) onCancel();
      }}
    />
  );
}
