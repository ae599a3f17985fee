// Addresses of the preview server's routes; an empty base gives the page's own origin.
import { withToken } from '@/bridge';

export function previewUrl(base: string, path: string): string {
  return withToken(`${base}/preview?path=${encodeURIComponent(path)}`);
}

export function frameUrl(base: string, path: string, ms: number): string {
  return withToken(`${base}/frame?path=${encodeURIComponent(path)}&ms=${Math.max(0, Math.round(ms))}`);
}
