import { useEffect, useState } from 'react';
import { AlertTriangle } from 'lucide-react';
import { GetFontResolution, type FontResolutionView } from '@/bridge';
import { fontFallbackNote } from '@/lib/fontResolution';
import { logFailure } from '@/lib/failures';
import { useT } from '@/stores/LocaleProvider';

// Answers per family for this page: fonts are not installed while the editor is open.
const answers = new Map<string, Promise<FontResolutionView | null>>();

function resolutionOf(family: string): Promise<FontResolutionView | null> {
  let p = answers.get(family);
  if (!p) {
    p = GetFontResolution(family).catch((err: unknown) => {
      // Without the answer the field simply says nothing about the font; asked again next time.
      logFailure('resolve caption font', err);
      answers.delete(family);
      return null;
    });
    answers.set(family, p);
  }
  return p;
}

/** Under a font choice: says when the family is not installed and which one stands in for it. */
export function FontFallbackNote({ family }: { family: string }) {
  const t = useT();
  const [res, setRes] = useState<FontResolutionView | null>(null);
  useEffect(() => {
    let alive = true;
    if (!family.trim()) return;
    void resolutionOf(family).then((r) => alive && setRes(r));
    return () => {
      alive = false;
    };
  }, [family]);
  const note = fontFallbackNote(res && res.family === family.trim() ? res : null);
  if (!note) return null;
  return (
    <p className="flex items-start gap-1.5 text-[11px] text-amber-700 dark:text-amber-300" role="status" data-testid="font-fallback">
      <AlertTriangle className="mt-px h-3.5 w-3.5 shrink-0" />
      {t(note.key, note.values)}
    </p>
  );
}
