// Playing and downloading a rendered clip. In the program's window the clip opens in the
// system's player; in a browser against `brisklet serve` that player would open on the server's
// desktop, so the clip plays in the page instead and downloads through the preview route.
import { GetStartupInfo, OpenCutInDefaultApp, withToken, type StartupInfo } from '@/bridge';
import { logFailure } from '@/lib/failures';

let startup: Promise<StartupInfo | null> | null = null;

/** How this launch runs, asked once; null when the back end could not say. */
export function startupInfo(): Promise<StartupInfo | null> {
  startup ??= GetStartupInfo().catch((err: unknown) => {
    logFailure('startup info', err);
    return null;
  });
  return startup;
}

export async function isServeMode(): Promise<boolean> {
  return (await startupInfo())?.mode === 'serve';
}

/** Address of the clip through the preview route (same origin, token in the query). */
export function clipPreviewUrl(path: string): string {
  return withToken('/preview?path=' + encodeURIComponent(path));
}

/** The same address, answered as an attachment so the browser saves the file. */
export function clipDownloadUrl(path: string): string {
  return withToken('/preview?path=' + encodeURIComponent(path) + '&download=1');
}

/** Plays a clip: "opened" when the system player took it, "inPage" when the caller should show
 *  its in-page player (serve mode). Rejects with the back end's text when opening fails. */
export async function playClip(path: string): Promise<'opened' | 'inPage'> {
  if (await isServeMode()) return 'inPage';
  await OpenCutInDefaultApp(path);
  return 'opened';
}

/** Forgets the cached start-up answer (tests). */
export function resetStartupInfo(): void {
  startup = null;
}
