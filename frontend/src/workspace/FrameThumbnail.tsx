import { useEffect, useRef, useState } from 'react';
import { thumbnailQueue } from '@/lib/loadQueue';
import { cn } from '@/lib/utils';
import { cardObjectPosition } from '@/lib/autoFrame';
import { Spinner } from '@/components/ui/spinner';
import { frameUrl } from './media';

const SLOT_TIMEOUT_MS = 15_000;

/**
 * The frame at a range's start, with a hint of the entry and exit effects. The frame is requested
 * when the thumbnail is mounted (cards are mounted near the view) and a few at a time.
 */
export function FrameThumbnail({
  base,
  path,
  ms,
  focusX,
  effectStart = 'none',
  effectEnd = 'none',
  className,
}: {
  base: string;
  path: string;
  ms: number;
  /** Where the 9:16 crop sits (0 to 1); centred when not given. */
  focusX?: number;
  effectStart?: string;
  effectEnd?: string;
  className?: string;
}) {
  const wanted = frameUrl(base, path, ms);
  const [src, setSrc] = useState('');
  const [state, setState] = useState<'loading' | 'ok' | 'error'>('loading');
  const done = useRef<() => void>(() => {});

  useEffect(() => {
    setState('loading');
    setSrc('');
    let timer: ReturnType<typeof setTimeout> | undefined;
    const withdraw = thumbnailQueue.request((release) => {
      // A frame that never answers must not hold its slot: the others would wait for ever.
      timer = setTimeout(release, SLOT_TIMEOUT_MS);
      done.current = () => {
        clearTimeout(timer);
        release();
      };
      setSrc(wanted);
    });
    return () => {
      clearTimeout(timer);
      withdraw();
      done.current = () => {};
    };
  }, [wanted]);

  return (
    <div className={cn('relative aspect-[9/16] w-full max-w-[120px] overflow-hidden rounded-md bg-muted', className)}>
      {src && (
        <img
          src={src}
          alt=""
          style={{ objectPosition: cardObjectPosition(focusX) }}
          onLoad={() => {
            done.current();
            setState('ok');
          }}
          onError={() => {
            done.current();
            setState('error');
          }}
          className={cn('h-full w-full object-cover transition-opacity', state === 'ok' ? 'opacity-100' : 'opacity-0', effectStart === 'zoom_in' && 'scale-110')}
        />
      )}
      {state === 'ok' && effectStart === 'fade' && <span className="pointer-events-none absolute inset-x-0 top-0 h-1/3 bg-gradient-to-b from-black/60 to-transparent" />}
      {state === 'ok' && effectStart === 'flash' && <span className="pointer-events-none absolute inset-0 bg-white/25" />}
      {state === 'ok' && effectEnd === 'fade' && <span className="pointer-events-none absolute inset-x-0 bottom-0 h-1/3 bg-gradient-to-t from-black/60 to-transparent" />}
      {state === 'ok' && effectEnd === 'vignette_end' && (
        <span className="pointer-events-none absolute inset-0" style={{ background: 'radial-gradient(ellipse at center, transparent 45%, rgba(0,0,0,0.65) 100%)' }} />
      )}
      {state === 'loading' && (
        <span className="absolute inset-0 flex items-center justify-center">
          <Spinner />
        </span>
      )}
      {state === 'error' && <span className="absolute inset-0 flex items-center justify-center text-muted-foreground">…</span>}
    </div>
  );
}
