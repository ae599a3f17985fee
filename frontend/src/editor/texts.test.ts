import { describe, expect, it } from 'vitest';
import { H264_MP4, videoErrorText } from './texts';

describe('video error text', () => {
  const noH264 = (type: string) => (type === H264_MP4 ? '' : 'maybe');
  const h264 = () => 'probably';
  it.each([
    ['format error, no H.264 decoder', 'cut.preview.video.unsupported', noH264, 'cut.preview.video.noDecoder'],
    ['decode error, no H.264 decoder', 'cut.preview.video.decode', noH264, 'cut.preview.video.noDecoder'],
    ['format error with a decoder: the file itself', 'cut.preview.video.unsupported', h264, 'cut.preview.video.unsupported'],
    ['network error without a decoder stays a network error', 'cut.preview.video.network', noH264, 'cut.preview.video.network'],
  ])('%s', (_name, key, canPlay, want) => {
    expect(videoErrorText(key, canPlay)).toBe(want);
  });
});
