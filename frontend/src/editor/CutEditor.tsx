// The full-window cut editor for one cut row.
import type { CutEditorProps } from './types';

export type { CutEditorProps, CutEditorRow } from './types';

export function CutEditor(props: CutEditorProps) {
  const { row, initialState, onClose } = props;
  return (
    <div className="fixed inset-0 z-[100] flex flex-col bg-background text-foreground">
      <header className="flex items-center gap-3 border-b px-4 py-2">
        <button type="button" onClick={() => onClose(initialState)}>
          ←
        </button>
        <h1 className="font-semibold">{row.contextTitle || 'Cut preview'}</h1>
      </header>
    </div>
  );
}
