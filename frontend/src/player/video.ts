// Small operations on a <video> element that every player of the interface needs.

/** Starts playback. play() rejects when a pause or a new source interrupts it, which is no
 *  failure: the controls follow the element's own play and pause events. */
export function playQuietly(v: HTMLVideoElement): void {
  v.play().catch(() => {});
}

/** Stops the element and drops its source, so that the preview server's response ends now
 *  rather than when the element is collected. */
export function releaseVideo(v: HTMLVideoElement | null): void {
  if (!v) return;
  v.pause();
  v.removeAttribute('src');
  v.load();
}
