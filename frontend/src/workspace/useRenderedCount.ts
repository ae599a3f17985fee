import { useEffect, useState } from 'react';
import { ListCutsForHistory } from '@/bridge';
import { totalFiles } from '@/lib/workspace/gallery';

/** How many rendered clips a transcription has, for the Rendered tab's label; null until known
 *  or when the list cannot be read (the gallery itself shows that error). */
export function useRenderedCount(historyId: string, reloadKey: number): number | null {
  const [count, setCount] = useState<number | null>(null);
  useEffect(() => {
    let alive = true;
    ListCutsForHistory(historyId).then(
      (records) => alive && setCount(totalFiles(records ?? [])),
      () => alive && setCount(null),
    );
    return () => {
      alive = false;
    };
  }, [historyId, reloadKey]);
  return count;
}
