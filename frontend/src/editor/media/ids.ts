// Overlay and track ids: a prefix, the current time in base 36, "-", five random base-36 characters.

function randomBase36(count: number): string {
  let out = '';
  for (let i = 0; i < count; i++) out += Math.floor(Math.random() * 36).toString(36);
  return out;
}

export type MediaIdPrefix = 'img' | 'vov' | 'tr';

export function newMediaId(prefix: MediaIdPrefix, now = Date.now()): string {
  return `${prefix}-${now.toString(36)}-${randomBase36(5)}`;
}
