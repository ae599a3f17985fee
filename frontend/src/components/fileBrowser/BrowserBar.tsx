// Up, home and the breadcrumbs of the folder shown.
import { ArrowUp, ChevronRight, Home } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { crumbs } from '@/lib/fileBrowser';
import { useT } from '@/stores/LocaleProvider';

interface Props {
  folder: string;
  canGoUp: boolean;
  home: string;
  loading: boolean;
  onUp: () => void;
  onGo: (path: string) => void;
}

export function BrowserBar({ folder, canGoUp, home, loading, onUp, onGo }: Props) {
  const t = useT();
  return (
    <div className="flex items-center gap-1">
      <Button type="button" variant="ghost" size="icon" onClick={onUp} disabled={!canGoUp} aria-label={t('fileBrowser.up')} title={t('fileBrowser.up')}>
        <ArrowUp />
      </Button>
      <Button type="button" variant="ghost" size="icon" onClick={() => onGo(home)} disabled={!home} aria-label={t('fileBrowser.home')} title={t('fileBrowser.home')}>
        <Home />
      </Button>
      <nav aria-label={t('fileBrowser.crumbs')} className="flex min-w-0 flex-1 items-center overflow-x-auto text-sm">
        {folder &&
          crumbs(folder).map((c, i, all) => (
            <span key={c.path} className="flex shrink-0 items-center">
              {i > 1 && <ChevronRight className="h-3.5 w-3.5 text-muted-foreground" />}
              <button
                type="button"
                onClick={() => onGo(c.path)}
                aria-current={i === all.length - 1 ? 'location' : undefined}
                className="max-w-[14rem] truncate rounded px-1.5 py-0.5 hover:bg-muted aria-[current=location]:font-semibold"
              >
                {c.label}
              </button>
            </span>
          ))}
      </nav>
      {loading && <Spinner className="h-4 w-4 text-muted-foreground" />}
    </div>
  );
}
