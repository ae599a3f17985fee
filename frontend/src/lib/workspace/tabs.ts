// Which tab of the workspace shows, following its lists.
import { rowKey, type CutRow } from './rows';

export type WorkspaceTab = 'drafts' | 'editing' | 'rendered';

export function draftRows(rows: CutRow[], opened: ReadonlySet<string>): CutRow[] {
  return rows.filter((r) => !opened.has(rowKey(r)));
}

export function editingRows(rows: CutRow[], opened: ReadonlySet<string>): CutRow[] {
  return rows.filter((r) => opened.has(rowKey(r)));
}

/** The tab to show after the lists changed; "rendered" is never left automatically. */
export function followTab(tab: WorkspaceTab, drafts: number, editing: number): WorkspaceTab {
  if (tab === 'rendered') return tab;
  if (tab === 'drafts') {
    if (editing > 0) return 'editing';
    if (drafts === 0) return 'rendered';
    return tab;
  }
  if (editing === 0) return drafts > 0 ? 'drafts' : 'rendered';
  return tab;
}
