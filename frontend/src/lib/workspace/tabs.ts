// Which tab of the workspace shows, following its lists.
import { rowKey, type CutRow } from './rows';

export type WorkspaceTab = 'drafts' | 'editing' | 'rendered';

export function draftRows(rows: CutRow[], opened: ReadonlySet<string>): CutRow[] {
  return rows.filter((r) => !opened.has(rowKey(r)));
}

export function editingRows(rows: CutRow[], opened: ReadonlySet<string>): CutRow[] {
  return rows.filter((r) => opened.has(rowKey(r)));
}

/**
 * The tab to show after the lists changed; "rendered" is never left automatically. Drafts gives way
 * to Editing when a row has just been opened (the count of opened rows grew), so new suggestions
 * added while some rows are open still show on Drafts.
 */
export function followTab(tab: WorkspaceTab, drafts: number, editing: number, previousEditing = 0): WorkspaceTab {
  if (tab === 'rendered') return tab;
  if (tab === 'drafts') {
    if (editing > previousEditing) return 'editing';
    if (drafts === 0) return editing > 0 ? 'editing' : 'rendered';
    return tab;
  }
  if (editing === 0) return drafts > 0 ? 'drafts' : 'rendered';
  return tab;
}
