import { useEffect, useState } from 'react';
import { Film, Music, PlayCircle } from 'lucide-react';
import { GenerateThumbnailBase64, GetThumbnailBase64 } from '@/bridge';
import { playClip } from '@/lib/clipActions';
import { baseName, cn, extensionOf } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { Spinner } from './ui/spinner';
import { ClipPlayerDialog } from './ClipPlayerDialog';
import { reportFailure } from '@/lib/failures';

const THUMB_EXTENSIONS = new Set(['mp4', 'webm', 'mov', 'm4v', 'avi', 'mkv', 'ogv']);
const AUDIO_EXTENSIONS = new Set(['mp3', 'wav', 'm4a', 'aac', 'ogg', 'flac', 'wma']);
const VIDEO_EXTENSIONS = new Set([...THUMB_EXTENSIONS, 'wmv', 'flv', 'mpg', 'mpeg', 'ts', '3gp']);

export function SourceVideoCard({ path, compact, allowGenerate, className }: { path: string; compact?: boolean; allowGenerate?: boolean; className?: string }) {
  const t = useT();
  const ext = extensionOf(path);
  const thumbable = THUMB_EXTENSIONS.has(ext);
  const [thumb, setThumb] = useState('');
  const [loading, setLoading] = useState(thumbable);
  const [playing, setPlaying] = useState(false);

  useEffect(() => {
    let alive = true;
    if (!thumbable || !path) {
      setLoading(false);
      return;
    }
    setLoading(true);
    (async () => {
      let b64 = '';
      try {
        b64 = await GetThumbnailBase64(path);
      } catch {
        b64 = '';
      }
      if (!b64 && allowGenerate) {
        try {
          b64 = await GenerateThumbnailBase64(path);
        } catch {
          b64 = '';
        }
      }
      if (alive) {
        setThumb(b64);
        setLoading(false);
      }
    })();
    return () => {
      alive = false;
    };
  }, [path, thumbable, allowGenerate]);

  let fallback: string;
  let Icon = Film;
  if (AUDIO_EXTENSIONS.has(ext)) {
    fallback = t('transcription.openOriginalInPlayer');
    Icon = Music;
  } else if (VIDEO_EXTENSIONS.has(ext)) fallback = t('transcription.originalPreviewUnavailable');
  else fallback = t('transcription.originalUnsupported');

  return (
    <>
    <button
      type="button"
      aria-label={t('rendered.card.open', { file: baseName(path) })}
      onClick={(e) => {
        e.preventDefault();
        e.stopPropagation();
        playClip(path)
          .then((how) => how === 'inPage' && setPlaying(true))
          .catch((err: unknown) => reportFailure('failure.playClip', err));
      }}
      className={cn(
        'group relative flex w-full items-center justify-center overflow-hidden rounded-lg bg-muted text-muted-foreground',
        compact ? 'aspect-video' : 'aspect-video max-h-72',
        className,
      )}
    >
      {loading ? (
        <Spinner className="h-5 w-5" />
      ) : thumb ? (
        <>
          <img src={`data:image/jpeg;base64,${thumb}`} alt="" className="h-full w-full object-cover transition-transform duration-300 group-hover:scale-[1.03]" />
          <span className="absolute inset-0 flex items-center justify-center bg-black/0 opacity-0 transition-all group-hover:bg-black/30 group-hover:opacity-100">
            <PlayCircle className="h-10 w-10 text-white drop-shadow" />
          </span>
        </>
      ) : (
        <span className="flex flex-col items-center gap-2 px-3 text-center text-xs">
          <Icon className="h-6 w-6 opacity-60" />
          {!thumbable && !compact && fallback}
        </span>
      )}
    </button>
    {/* Clicks inside the dialog must not reach a link the card sits in. */}
    <span className="contents" onClick={(e) => e.stopPropagation()}>
      <ClipPlayerDialog path={path} open={playing} onOpenChange={setPlaying} />
    </span>
    </>
  );
}
