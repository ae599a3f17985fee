import * as React from 'react';
import * as DialogPrimitive from '@radix-ui/react-dialog';
import { X } from 'lucide-react';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';

export const Dialog = DialogPrimitive.Root;
export const DialogTitle = ({ className, ...props }: React.ComponentProps<typeof DialogPrimitive.Title>) => (
  <DialogPrimitive.Title className={cn('text-lg font-semibold leading-none tracking-tight', className)} {...props} />
);
export const DialogDescription = ({ className, ...props }: React.ComponentProps<typeof DialogPrimitive.Description>) => (
  <DialogPrimitive.Description className={cn('text-sm text-muted-foreground', className)} {...props} />
);

export function DialogContent({
  className,
  children,
  hideClose,
  onCloseAutoFocus,
  ...props
}: React.ComponentProps<typeof DialogPrimitive.Content> & { hideClose?: boolean }) {
  const t = useT();
  // Our dialogs open from state, not from a Radix trigger, so Radix has no element to give the
  // focus back to: remember what had it when the dialog opened and return it there.
  const opener = React.useRef<HTMLElement | null>(null);
  const returnFocus = (e: Event) => {
    onCloseAutoFocus?.(e);
    const back = opener.current;
    if (e.defaultPrevented || !back?.isConnected) return;
    e.preventDefault();
    // A control disabled while its dialog was open (an import that is still busy) is enabled
    // again a moment later: try for a few frames.
    let tries = 10;
    const attempt = () => {
      back.focus();
      if (document.activeElement !== back && back.isConnected && --tries > 0) requestAnimationFrame(attempt);
    };
    attempt();
  };
  return (
    <DialogPrimitive.Portal>
      <DialogPrimitive.Overlay className="fixed inset-0 z-dialog bg-black/60 backdrop-blur-sm data-[state=open]:animate-in data-[state=open]:fade-in-0" />
      <DialogPrimitive.Content
        className={cn(
          'fixed left-1/2 top-1/2 z-dialog grid w-full max-w-lg -translate-x-1/2 -translate-y-1/2 gap-4 rounded-xl border bg-popover p-6 text-popover-foreground shadow-2xl',
          'data-[state=open]:animate-in data-[state=open]:fade-in-0 data-[state=open]:zoom-in-95',
          className,
        )}
        onCloseAutoFocus={returnFocus}
        {...props}
      >
        <RememberOpener into={opener} />
        {children}
        {!hideClose && (
          <DialogPrimitive.Close className="absolute right-4 top-4 rounded-sm opacity-70 transition-opacity hover:opacity-100" aria-label={t('common.close')}>
            <X className="h-4 w-4" />
          </DialogPrimitive.Close>
        )}
      </DialogPrimitive.Content>
    </DialogPrimitive.Portal>
  );
}

/** Notes the focused element while the dialog's content first renders, before anything inside
 *  it (an autofocus field) takes the focus. */
function RememberOpener({ into }: { into: React.RefObject<HTMLElement | null> }) {
  React.useState(() => {
    into.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    return null;
  });
  return null;
}
