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

/** A type the engine must play for the editor's sources (H.264 video with AAC sound in MP4). */
export const H264_MP4 = 'video/mp4; codecs="avc1.42E01E, mp4a.40.2"';

/**
 * The text shown for a video error: where the engine cannot play H.264 at all (a desktop engine
 * without its decoder), a format or decode error names the package that brings the decoder.
 */
export function videoErrorText(errorKey: string, canPlayType: (type: string) => string): string {
  const formatError = errorKey === 'cut.preview.video.unsupported' || errorKey === 'cut.preview.video.decode';
  return formatError && canPlayType(H264_MP4) === '' ? 'cut.preview.video.noDecoder' : errorKey;
}

/** Dictionary key of a play() that waited too long for data. */
export const VIDEO_BUFFER_TIMEOUT = 'cut.preview.video.bufferTimeout';
