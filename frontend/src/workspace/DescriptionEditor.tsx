import { useEffect, useRef, useState } from 'react';
import { cn } from '@/lib/utils';

export const DESCRIPTION_DELAY_MS = 420;

/**
 * A description shown as text; a click opens a small editor whose changes are applied 420 ms after
 * the last keystroke (and at once when it closes). An empty text removes the description.
 */
export function DescriptionEditor({
  value,
  placeholder,
  onChange,
  rows = 3,
  className,
}: {
  value: string;
  placeholder: string;
  onChange: (text: string) => void;
  rows?: number;
  className?: string;
}) {
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const pending = useRef<string | null>(null);
  const onChangeRef = useRef(onChange);
  onChangeRef.current = onChange;

  useEffect(() => {
    if (!editing) setText(value);
  }, [value, editing]);

  const apply = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (pending.current !== null) {
      onChangeRef.current(pending.current.trim() === '' ? '' : pending.current);
      pending.current = null;
    }
  };

  // Nothing typed is lost when the card goes away.
  useEffect(() => apply, []);

  if (!editing) {
    return (
      <button
        type="button"
        onClick={(e) => {
          e.stopPropagation();
          setEditing(true);
        }}
        className={cn('line-clamp-3 w-full break-words rounded text-left text-xs hover:bg-accent/60', value ? 'text-foreground/80' : 'italic text-muted-foreground', className)}
      >
        {value || placeholder}
      </button>
    );
  }
  return (
    <textarea
      autoFocus
      rows={rows}
      value={text}
      placeholder={placeholder}
      onClick={(e) => e.stopPropagation()}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Escape') (e.target as HTMLTextAreaElement).blur();
      }}
      onChange={(e) => {
        setText(e.target.value);
        pending.current = e.target.value;
        if (timer.current) clearTimeout(timer.current);
        timer.current = setTimeout(apply, DESCRIPTION_DELAY_MS);
      }}
      onBlur={() => {
        apply();
        setEditing(false);
      }}
      className={cn('w-full resize-none rounded-md border border-input bg-background/60 p-1.5 text-xs focus:outline-none focus:ring-2 focus:ring-ring/60', className)}
    />
  );
}
