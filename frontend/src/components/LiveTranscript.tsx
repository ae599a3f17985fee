import { cn } from '@/lib/utils';

/** The newest recognised lines, bottom-up, fading out towards the top. */
export function LiveTranscript({ lines, className }: { lines: string[]; className?: string }) {
  const shown = [...lines].reverse();
  return (
    <div className={cn('fade-top-mask flex h-40 flex-col-reverse gap-1.5 overflow-hidden text-center', className)} data-testid="live-transcript">
      {shown.map((line, i) => (
        <p
          key={lines.length - i}
          className={cn(
            'transition-all duration-500',
            i === 0 && 'text-xl font-semibold text-white',
            i === 1 && 'text-base text-white/75',
            i > 1 && 'text-sm text-white/40',
          )}
        >
          {line}
        </p>
      ))}
    </div>
  );
}
