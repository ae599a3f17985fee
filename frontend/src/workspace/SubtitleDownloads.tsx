import { useEffect, useState } from 'react';
import { Captions } from 'lucide-react';
import { RevealFileInFinder } from '@/bridge';
import { clipDownloadUrl, isServeMode } from '@/lib/clipActions';
import { baseName } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { reportFailure } from '@/lib/failures';

/** "Download subtitles" for a rendered clip: the .srt and .vtt beside it. In a browser against
 *  `serve` each downloads through the preview route; in the program's window the file is shown
 *  in the file manager (it already sits beside the clip). */
export function SubtitleDownloads({ srt, vtt }: { srt?: string; vtt?: string }) {
  const t = useT();
  const [serve, setServe] = useState(false);
  useEffect(() => {
    let alive = true;
    void isServeMode().then((v) => alive && setServe(v));
    return () => {
      alive = false;
    };
  }, []);
  const files = [
    ['.srt', srt],
    ['.vtt', vtt],
  ].filter((f): f is [string, string] => Boolean(f[1]));
  if (files.length === 0) return null;
  const chip = 'rounded border px-1.5 py-0.5 font-mono text-[10px] font-semibold uppercase hover:bg-accent focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring';
  return (
    <div className="flex items-center gap-1.5 text-[11px] text-muted-foreground" data-testid="subtitle-downloads">
      <Captions className="h-3.5 w-3.5 shrink-0" aria-hidden />
      <span className="mr-auto truncate">{t('rendered.card.downloadSubtitles')}</span>
      {files.map(([ext, path]) => {
        const label = t('rendered.card.downloadSubtitlesAs', { ext });
        return serve ? (
          <a key={ext} href={clipDownloadUrl(path)} download={baseName(path)} aria-label={label} title={label} className={chip}>
            {ext.slice(1)}
          </a>
        ) : (
          <button key={ext} type="button" aria-label={label} title={label} className={chip} onClick={() => RevealFileInFinder(path).catch((err: unknown) => reportFailure('failure.revealFile', err))}>
            {ext.slice(1)}
          </button>
        );
      })}
    </div>
  );
}
