import { useCallback, useEffect, useState } from 'react';
import { duplicateManualRow, emptyManualRow, isValidManualRow, mergeManualRows, withTrailingRow, type ManualRow } from '@/lib/workspace/manualCut';

type Effects = { cutEffectStart: string; cutEffectEnd: string };

/** The manual cut list: its rows, the selected one and the ticked ones, and every change to them. */
export function useManualRows(effects: Effects, onSelected: (row: ManualRow) => void) {
  const [rows, setRows] = useState<ManualRow[]>(() => [emptyManualRow(effects)]);
  const [selectedId, setSelectedId] = useState<number | null>(() => null);
  const [checked, setChecked] = useState<Set<number>>(new Set());
  const selected = rows.find((r) => r.id === selectedId) ?? null;
  const selectedIndex = selected ? rows.indexOf(selected) : -1;

  useEffect(() => {
    if (selectedId === null && rows.length > 0) setSelectedId(rows[0].id);
  }, [rows, selectedId]);

  // Rows not yet marked take the transcription's effects once they are known.
  useEffect(() => {
    setRows((rs) => rs.map((r) => (r.startMs === null && r.endMs === null ? { ...r, ...effects } : r)));
  }, [effects]);

  /** Applies a change to the rows, adding a trailing empty row once the last becomes valid. */
  const changeRows = useCallback((f: (rs: ManualRow[]) => ManualRow[]) => {
    setRows((rs) => {
      const last = rs[rs.length - 1];
      const wasValid = last ? isValidManualRow(last) : false;
      const next = f(rs);
      const lastNext = next[next.length - 1];
      return withTrailingRow(next, wasValid && lastNext?.id === last?.id);
    });
  }, []);

  const updateRow = (id: number, change: Partial<ManualRow>) => changeRows((rs) => rs.map((r) => (r.id === id ? { ...r, ...change } : r)));

  const selectRow = (id: number) => {
    setSelectedId(id);
    const r = rows.find((x) => x.id === id);
    if (r) onSelected(r);
  };

  const addRow = () => {
    const fresh = emptyManualRow(rows[rows.length - 1] ?? effects);
    setRows((rs) => [...rs, fresh]);
    setSelectedId(fresh.id);
  };

  const removeRow = (id: number) => {
    if (rows.length <= 1) return;
    const index = rows.findIndex((r) => r.id === id);
    const next = rows.filter((r) => r.id !== id);
    setRows(next);
    setChecked((c) => {
      const n = new Set(c);
      n.delete(id);
      return n;
    });
    if (selectedId === id) setSelectedId(next[Math.min(index, next.length - 1)]?.id ?? null);
  };

  const duplicateRow = (row: ManualRow) => {
    const copy = duplicateManualRow(row);
    setRows((rs) => {
      const i = rs.findIndex((r) => r.id === row.id);
      return [...rs.slice(0, i + 1), copy, ...rs.slice(i + 1)];
    });
    setSelectedId(copy.id);
  };

  const mergeChecked = () => {
    changeRows((rs) => mergeManualRows(rs, checked));
    setChecked(new Set());
    setSelectedId(null);
  };

  const setCheck = (id: number, on: boolean) =>
    setChecked((c) => {
      const n = new Set(c);
      if (on) n.add(id);
      else n.delete(id);
      return n;
    });

  return { rows, selected, selectedIndex, checked, updateRow, selectRow, addRow, removeRow, duplicateRow, mergeChecked, setCheck };
}
