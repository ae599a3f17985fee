import { useEffect, useState, type ReactNode } from 'react';
import { Download, Play } from 'lucide-react';
import { GenerateThumbnailBase64, GetThumbnailBase64 } from '@/bridge';
import type { ClipLoudness } from '@/bridge/types';
import { clipDownloadUrl, isServeMode, playClip } from '@/lib/clipActions';
import { baseName } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { ClipPlayerDialog } from './ClipPlayerDialog';
import { Spinner } from './ui/spinner';
import { reportFailure } from '@/lib/failures';

/** A rendered vertical clip: its thumbnail in a 9:16 frame; a click plays it (system player in
 *  the window, in the page in a browser) and, in a browser, a link downloads it. `actions` join
 *  the download link's column below it, so that no button ever lies over another. `loudness`, when
 *  measured, is shown in the player's details. */
export function RenderedClipCard({ path, reloadKey, actions, loudness }: { path: string; reloadKey?: number; actions?: ReactNode; loudness?: ClipLoudness }) {
  const t = useT();
  const [thumb, setThumb] = useState('');
  const [loading, setLoading] = useState(true);
  const [playing, setPlaying] = useState(false);
  const [serve, setServe] = useState(false);
  const name = baseName(path);

  useEffect(() => {
    let alive = true;
    void isServeMode().then((v) => alive && setServe(v));
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    // Clips rendered before thumbnails carried the program's mark have none the back end will
    // read: one is made once, into the program's cache.
    GetThumbnailBase64(path)
      .then((b64) => b64 || GenerateThumbnailBase64(path))
      .then((b64) => alive && setThumb(b64 || ''))
      .catch(() => alive && setThumb(''))
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [path, reloadKey]);

  const play = () => {
    playClip(path)
      .then((how) => how === 'inPage' && setPlaying(true))
      .catch((err: unknown) => reportFailure('failure.playClip', err));
  };

  return (
    <div className="relative">
    <button type="button" onClick={play} aria-label={t('rendered.card.play', { file: name })} className="group relative block aspect-[9/16] w-full overflow-hidden rounded-lg bg-muted">
      {loading ? (
        <span className="absolute inset-0 flex items-center justify-center">
          <Spinner />
        </span>
      ) : thumb ? (
        <img src={`data:image/jpeg;base64,${thumb}`} alt={name} className="h-full w-full object-cover" />
      ) : (
        <span className="absolute inset-0 flex items-center justify-center text-muted-foreground">
          <Play className="h-8 w-8" />
        </span>
      )}
      <span className="absolute inset-x-0 bottom-0 truncate bg-gradient-to-t from-black/70 to-transparent px-2 pb-1.5 pt-6 text-left text-[11px] text-white">{name}</span>
    </button>
    {(serve || actions) && (
      <div className="absolute right-1.5 top-1.5 flex flex-col items-end gap-1">
        {serve && (
          <a
            href={clipDownloadUrl(path)}
            download={name}
            aria-label={t('rendered.card.download', { file: name })}
            title={t('rendered.card.download', { file: name })}
            className="rounded-md bg-black/55 p-1.5 text-white backdrop-blur hover:bg-black/75"
            data-testid="clip-download"
          >
            <Download className="h-3.5 w-3.5" />
          </a>
        )}
        {actions}
      </div>
    )}
    <ClipPlayerDialog path={path} open={playing} onOpenChange={setPlaying} loudness={loudness} />
    </div>
  );
}
