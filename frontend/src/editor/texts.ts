/** Dictionary key of the video element's error, by MediaError code. */
export function videoErrorKey(err: MediaError | null): string {
  switch (err?.code) {
    case 1: return 'cut.preview.video.aborted';
    case 2: return 'cut.preview.video.network';
    case 3: return 'cut.preview.video.decode';
    case 4: return 'cut.preview.video.unsupported';
    default: return 'cut.preview.video.failed';
  }
}

/** Dictionary key of a play() that waited too long for data. */
export const VIDEO_BUFFER_TIMEOUT = 'cut.preview.video.bufferTimeout';
