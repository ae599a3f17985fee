import { Download } from 'lucide-react';
import type { ClipLoudness } from '@/bridge/types';
import { clipDownloadUrl, clipPreviewUrl } from '@/lib/clipActions';
import { loudnessFigures } from '@/lib/clipLoudness';
import { baseName } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { Dialog, DialogContent, DialogTitle } from './ui/dialog';

/** Plays a clip in the page through the preview route (a browser has no system player to call). */
export function ClipPlayerDialog({ path, open, onOpenChange, loudness }: { path: string; open: boolean; onOpenChange: (open: boolean) => void; loudness?: ClipLoudness }) {
  const t = useT();
  const name = baseName(path);
  const figures = loudnessFigures(loudness);
  return (
    <Dialog open={open} onOpenChange={onOpenChange}>
      <DialogContent className="max-w-md gap-3 p-4" aria-describedby={undefined}>
        <DialogTitle className="truncate pr-6 text-sm" title={name}>
          {name}
        </DialogTitle>
        {open && (
          <video
            src={clipPreviewUrl(path)}
            controls
            autoPlay
            playsInline
            className="mx-auto aspect-[9/16] max-h-[70vh] w-full rounded-lg bg-black object-contain"
            data-testid="clip-player"
          />
        )}
        {figures && (
          <p className="text-center text-xs text-muted-foreground" data-testid="clip-loudness">
            {t('clip.loudness.label')}: {t('clip.loudness.value', figures)}
          </p>
        )}
        <a
          href={clipDownloadUrl(path)}
          download={name}
          className="inline-flex items-center justify-center gap-2 rounded-md border px-3 py-2 text-sm font-medium hover:bg-accent"
        >
          <Download className="h-4 w-4" /> {t('rendered.card.download', { file: name })}
        </a>
      </DialogContent>
    </Dialog>
  );
}
