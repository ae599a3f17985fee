import type { ReactNode } from 'react';
import { Sidebar, type NavKey } from './Sidebar';
import { StatusFooter } from './StatusFooter';
import { ModelPullBanner, UpdateBanner } from './Banners';
import { FailedTranscriptionsBar, ToastStack } from './Toasts';
import { FailureNotices } from './FailureNotices';

interface Props {
  active: NavKey;
  header?: ReactNode;
  bottomBar?: ReactNode;
  children: ReactNode;
  /** Content fills the main region without padding or scrolling (the progress screen). */
  bleed?: boolean;
}

export function PageLayout({ active, header, bottomBar, children, bleed }: Props) {
  return (
    <div className="flex h-screen flex-col overflow-hidden">
      <UpdateBanner />
      <div className="flex min-h-0 flex-1">
        <Sidebar active={active} />
        <div className="flex min-w-0 flex-1 flex-col">
          {header && <header className="flex h-14 shrink-0 items-center gap-3 border-b px-6">{header}</header>}
          <main data-main-scroll className={bleed ? 'relative min-h-0 flex-1 overflow-hidden' : 'scrollbar-thin min-h-0 flex-1 overflow-y-auto'}>
            {children}
          </main>
          {bottomBar}
        </div>
      </div>
      <FailedTranscriptionsBar />
      <ModelPullBanner />
      <StatusFooter />
      <ToastStack />
      <FailureNotices />
    </div>
  );
}
