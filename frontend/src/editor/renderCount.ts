// Render counters of the editor's components, read by the browser suite to show that playback
// does not re-render the editor.
declare global {
  interface Window {
    __briskletEditorRenders?: Record<string, number>;
  }
}

export function countRender(name: string): void {
  if (typeof window === 'undefined') return;
  const counts = (window.__briskletEditorRenders ??= {});
  counts[name] = (counts[name] ?? 0) + 1;
}
