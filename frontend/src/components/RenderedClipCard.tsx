import { useEffect, useState } from 'react';
import { Play } from 'lucide-react';
import { GetThumbnailBase64, OpenCutInDefaultApp } from '@/bridge';
import { baseName } from '@/lib/utils';
import { Spinner } from './ui/spinner';

/** What a click on a clip does; one place, so another way of playing can replace it. */
export function playClip(path: string): void {
  OpenCutInDefaultApp(path).catch(() => {});
}

/** A rendered vertical clip: its thumbnail in a 9:16 frame; a click opens the file. */
export function RenderedClipCard({ path, reloadKey }: { path: string; reloadKey?: number }) {
  const [thumb, setThumb] = useState('');
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    GetThumbnailBase64(path)
      .then((b64) => alive && setThumb(b64 || ''))
      .catch(() => alive && setThumb(''))
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [path, reloadKey]);

  return (
    <button type="button" onClick={() => playClip(path)} className="group relative block aspect-[9/16] w-full overflow-hidden rounded-lg bg-muted">
      {loading ? (
        <span className="absolute inset-0 flex items-center justify-center">
          <Spinner />
        </span>
      ) : thumb ? (
        <img src={`data:image/jpeg;base64,${thumb}`} alt={baseName(path)} className="h-full w-full object-cover" />
      ) : (
        <span className="absolute inset-0 flex items-center justify-center text-muted-foreground">
          <Play className="h-8 w-8" />
        </span>
      )}
      <span className="absolute inset-x-0 bottom-0 truncate bg-gradient-to-t from-black/70 to-transparent px-2 pb-1.5 pt-6 text-left text-[11px] text-white">{baseName(path)}</span>
    </button>
  );
}
