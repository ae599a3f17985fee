import { useMemo, useRef, useState } from 'react';
import { Plus } from 'lucide-react';
import { SnapCutBounds } from '@/bridge';
import type { CutDraftPayload } from '@/bridge/types';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Dialog, DialogContent, DialogDescription, DialogTitle } from '@/components/ui/dialog';
import { Tooltip } from '@/components/ui/tooltip';
import { isValidManualRow, manualSnapshot, withSnappedBounds } from '@/lib/workspace/manualCut';
import { useT } from '@/stores/LocaleProvider';
import { ManualRowItem } from './ManualCutRow';
import { useSourcePlayer } from './useSourcePlayer';
import { useShortcutKeys } from '@/player/useShortcutKeys';
import { previewUrl } from './media';
import { ManualCutPlayer } from './manualCut/ManualCutPlayer';
import { useManualCutSetup } from './manualCut/useManualCutSetup';
import { useManualRows } from './manualCut/useManualRows';

interface Props {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  historyId: string;
  sourcePath: string;
  previewBase: string;
  onSubmit: (snapshot: CutDraftPayload) => void;
}

export function ManualCutDialog(props: Props) {
  const t = useT();
  return (
    <Dialog open={props.open} onOpenChange={props.onOpenChange}>
      <DialogContent
        className="flex h-[88vh] w-[96vw] max-w-[1152px] flex-col gap-3 overflow-hidden p-5"
        aria-describedby="manual-cut-help"
        data-testid="manual-cut-dialog"
      >
        <div className="space-y-1 pr-8">
          <DialogTitle>{t('cut.modal.title')}</DialogTitle>
          <DialogDescription id="manual-cut-help">{t('cut.modal.help')}</DialogDescription>
        </div>
        {props.open && <ManualCutBody {...props} />}
      </DialogContent>
    </Dialog>
  );
}

function ManualCutBody({ onOpenChange, historyId, sourcePath, previewBase, onSubmit }: Props) {
  const t = useT();
  const { effects, captionStyle } = useManualCutSetup(historyId, sourcePath);
  const [snap, setSnap] = useState(true);
  const seekTo = useRef<(ms: number) => void>(() => {});
  const list = useManualRows(effects, (r) => r.startMs !== null && seekTo.current(r.startMs));
  const { rows, selected, selectedIndex } = list;
  const validSelected = !!selected && isValidManualRow(selected);
  const player = useSourcePlayer(validSelected ? { startMs: selected.startMs ?? 0, endMs: selected.endMs ?? 0 } : null);
  seekTo.current = player.seek;

  const markIn = () => selected && list.updateRow(selected.id, { startMs: player.positionMs() });
  const markOut = () => selected && list.updateRow(selected.id, { endMs: player.positionMs() });

  // Space and Enter on a focused control press it rather than play or add.
  useShortcutKeys((e) => {
    const onControl = e.target instanceof HTMLElement && !!e.target.closest('button,[role="checkbox"],[role="slider"]');
    switch (e.key) {
      case 'i':
      case 'I':
        markIn();
        return true;
      case 'o':
      case 'O':
        markOut();
        return true;
      case ' ':
        if (onControl) return false;
        player.toggle();
        return true;
      case 'Enter':
        if (onControl) return false;
        list.addRow();
        return true;
      case 'Delete':
      case 'Backspace':
        if (selected) list.removeRow(selected.id);
        return true;
      case 'ArrowDown':
        if (selectedIndex >= 0 && selectedIndex < rows.length - 1) list.selectRow(rows[selectedIndex + 1].id);
        return true;
      case 'ArrowUp':
        if (selectedIndex > 0) list.selectRow(rows[selectedIndex - 1].id);
        return true;
      default:
        return false;
    }
  });

  const submit = async () => {
    let final = rows;
    if (snap) {
      try {
        const valid = rows.filter(isValidManualRow).map((r) => ({ startMs: r.startMs ?? 0, endMs: r.endMs ?? 0 }));
        final = withSnappedBounds(rows, await SnapCutBounds(historyId, valid));
      } catch {
        // Snapping only refines the bounds: without it the cuts are created as marked.
      }
    }
    onSubmit(manualSnapshot(final, historyId, ['instagram'], captionStyle));
    onOpenChange(false);
  };

  const src = useMemo(() => (sourcePath ? previewUrl(previewBase, sourcePath) : ''), [previewBase, sourcePath]);

  return (
    <>
      <div className="grid min-h-0 flex-1 gap-4 md:grid-cols-[minmax(0,1.35fr)_minmax(300px,1fr)]">
        <ManualCutPlayer src={src} player={player} selected={selected} selectedIndex={selectedIndex} onMarkIn={markIn} onMarkOut={markOut} />
        <ManualCutRows list={list} sourcePath={sourcePath} previewBase={previewBase} />
      </div>
      <div className="flex flex-wrap items-center justify-end gap-2 border-t pt-3">
        <Button variant="ghost" className="mr-auto" onClick={list.addRow}>
          <Plus />
          {t('cut.modal.addRange')}
        </Button>
        <Tooltip content={t('manualCut.tooltip.snapToWords')}>
          <label className="flex items-center gap-2 text-sm">
            <Checkbox checked={snap} onCheckedChange={(v) => setSnap(v === true)} data-testid="manual-cut-snap" />
            {t('manualCut.snapToWords')}
          </label>
        </Tooltip>
        <Button variant="outline" onClick={() => onOpenChange(false)}>
          {t('common.cancel')}
        </Button>
        <Button onClick={() => void submit()} disabled={!rows.some(isValidManualRow)}>
          {t('manualCut.createDrafts')}
        </Button>
      </div>
    </>
  );
}

/** The cut list: merge the ticked cuts, add one, and each cut's row. */
function ManualCutRows({ list, sourcePath, previewBase }: { list: ReturnType<typeof useManualRows>; sourcePath: string; previewBase: string }) {
  const t = useT();
  const { rows, selected, checked } = list;
  return (
    <div className="flex min-h-0 flex-col gap-2">
      <div className="flex items-center gap-2">
        <h3 className="mr-auto text-sm font-semibold">{t('manualCut.cutsCount', { count: rows.length })}</h3>
        {checked.size >= 2 && (
          <Button size="sm" variant="outline" onClick={list.mergeChecked}>
            {t('cut.modal.mergeSelected', { count: checked.size })}
          </Button>
        )}
        <Button size="sm" variant="outline" onClick={list.addRow}>
          <Plus />
          {t('manualCut.newCut')}
        </Button>
      </div>
      <p className="text-[11px] text-muted-foreground">{t('manualCut.shortcuts.legend')}</p>
      <ol className="scrollbar-thin min-h-0 flex-1 space-y-2 overflow-y-auto pr-1" data-testid="manual-cut-rows">
        {rows.map((r, i) => (
          <ManualRowItem
            key={r.id}
            row={r}
            index={i}
            selected={r.id === selected?.id}
            checked={checked.has(r.id)}
            canRemove={rows.length > 1}
            sourcePath={sourcePath}
            previewBase={previewBase}
            onSelect={() => list.selectRow(r.id)}
            onCheck={(on) => list.setCheck(r.id, on)}
            onChange={(change) => list.updateRow(r.id, change)}
            onDuplicate={() => list.duplicateRow(r)}
            onRemove={() => list.removeRow(r.id)}
          />
        ))}
      </ol>
    </div>
  );
}
