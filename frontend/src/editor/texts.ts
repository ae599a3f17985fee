// Editor texts shown in one language whatever the locale.
export const EDITOR_FIXED = {
  bold: 'Bold',
  topMargin: 'Top margin',
  bottomMargin: 'Bot. margin',
  color: 'Color',
  offsetX: 'Offset X',
  offsetY: 'Offset Y',
  inMs: 'In (ms)',
  outMs: 'Out (ms)',
  padding: 'Padding',
  noRemovalsTitle: 'Nenhuma remoção',
  noRemovalsDesc: 'Selecione um intervalo na timeline para removê-lo do corte.',
  noKeyframesTitle: 'Sem keyframes de foco',
  noKeyframesDesc: 'Clique na barra de foco para criar um ponto de reposicionamento horizontal.',
} as const;

/** Video element errors by MediaError code. */
export function videoErrorText(err: MediaError | null): string {
  switch (err?.code) {
    case 1: return 'Video load aborted';
    case 2: return 'Network error while loading video';
    case 3: return 'Video decode error';
    case 4: return 'Video format not supported';
    default: return err?.message || 'Video playback failed';
  }
}

export const VIDEO_BUFFER_TIMEOUT = 'Video buffer timeout';
