// The small menu of a caption block (edit text, delete) and its dialogs, which a focused block
// also opens from the keyboard.
import { useEffect, useImperativeHandle, useState, type Ref } from 'react';
import { useT } from '@/stores/LocaleProvider';
import { Button } from '@/components/ui/button';
import { ConfirmDialog } from '@/components/ConfirmDialog';
import { Dialog, DialogContent, DialogTitle } from '@/components/ui/dialog';
import type { CaptionBlock } from '@/lib/cutEditorState';
import type { StepKind } from '@/lib/editorDocument';
import { editableText } from './lib/captions';

/** The menu's two actions for block `index`, without the menu. */
export interface CaptionBlockActions {
  edit(index: number): void;
  remove(index: number): void;
}

interface Props {
  menu: { index: number; x: number; y: number } | null;
  blocks: CaptionBlock[];
  onClose(): void;
  onChange(next: CaptionBlock[], step: StepKind): void;
  actions?: Ref<CaptionBlockActions>;
  /** Where the focus goes once the delete confirmation has closed (see ConfirmDialog). */
  onCloseAutoFocus?: (e: Event) => void;
}

export function CaptionBlockMenu({ menu, blocks, onClose, onChange, actions, onCloseAutoFocus }: Props) {
  const t = useT();
  const [editing, setEditing] = useState<{ index: number; text: string } | null>(null);
  const [deleting, setDeleting] = useState<number | null>(null);
  const edit = (index: number) => setEditing({ index, text: editableText(blocks[index]?.text ?? '') });
  useImperativeHandle(actions, () => ({ edit, remove: setDeleting }));

  useEffect(() => {
    if (!menu) return;
    const close = () => onClose();
    window.addEventListener('pointerdown', close);
    return () => window.removeEventListener('pointerdown', close);
  }, [menu, onClose]);

  const save = () => {
    if (!editing) return;
    onChange(blocks.map((b, i) => (i === editing.index ? { ...b, text: editing.text } : b)), 'editCaption');
    setEditing(null);
  };

  return (
    <>
      {menu && (
        <div
          role="menu"
          className="fixed z-popover min-w-36 rounded-md border bg-popover p-1 text-sm text-popover-foreground shadow-md"
          style={{ left: menu.x, top: menu.y }}
          onPointerDown={(e) => e.stopPropagation()}
        >
          <button
            role="menuitem"
            className="block w-full rounded px-2 py-1.5 text-left hover:bg-accent"
            onClick={() => {
              edit(menu.index);
              onClose();
            }}
          >
            {t('cut.preview.subtitleCue.menu.edit')}
          </button>
          <button
            role="menuitem"
            className="block w-full rounded px-2 py-1.5 text-left text-destructive hover:bg-accent"
            onClick={() => {
              setDeleting(menu.index);
              onClose();
            }}
          >
            {t('cut.preview.subtitleCue.menu.delete')}
          </button>
        </div>
      )}
      <Dialog open={editing !== null} onOpenChange={(o) => !o && setEditing(null)}>
        <DialogContent className="max-w-md">
          <DialogTitle>{t('cut.preview.subtitleCue.edit.title')}</DialogTitle>
          <label className="grid gap-1 text-sm">
            {t('cut.preview.subtitleCue.edit.label')}
            <textarea
              className="min-h-24 rounded-md border bg-background px-2 py-1.5 text-sm"
              value={editing?.text ?? ''}
              onChange={(e) => setEditing((cur) => (cur ? { ...cur, text: e.target.value } : cur))}
              onKeyDown={(e) => {
                if (e.key === 'Enter' && !e.shiftKey) {
                  e.preventDefault();
                  save();
                }
              }}
              autoFocus
            />
          </label>
          <div className="flex justify-end gap-2">
            <Button variant="outline" onClick={() => setEditing(null)}>{t('cut.preview.subtitleCue.edit.cancel')}</Button>
            <Button onClick={save}>{t('cut.preview.subtitleCue.edit.save')}</Button>
          </div>
        </DialogContent>
      </Dialog>
      <ConfirmDialog
        open={deleting !== null}
        onOpenChange={(o) => !o && setDeleting(null)}
        title={t('cut.preview.subtitleCue.deleteConfirm.title')}
        description={t('cut.preview.subtitleCue.deleteConfirm.description')}
        cancelLabel={t('cut.preview.subtitleCue.deleteConfirm.cancel')}
        confirmLabel={t('cut.preview.subtitleCue.deleteConfirm.confirm')}
        destructive
        onCloseAutoFocus={onCloseAutoFocus}
        onConfirm={async () => {
          if (deleting !== null) onChange(blocks.filter((_, i) => i !== deleting), 'deleteCaption');
        }}
      />
    </>
  );
}
