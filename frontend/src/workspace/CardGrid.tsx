import { useLayoutEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { gridColumns } from '@/lib/windowing';
import { useElementWidth, useWindowSlice } from '@/lib/useWindowing';

const GAP = 12;
const ESTIMATED_ROW = 400;
const OVERSCAN = 600;

/**
 * A grid of cards (at least `minWidth` px wide, as many columns as fit) that mounts only the rows near the
 * view; the rows above and below are empty space of their measured height. A card's thumbnail is
 * therefore requested only when its row comes near the view.
 */
export function CardGrid<Row>({ rows, renderCard, minWidth = 190 }: { rows: readonly Row[]; renderCard(row: Row): ReactNode; minWidth?: number }) {
  const box = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const width = useElementWidth(box, 1000);
  const columns = gridColumns(width, minWidth, GAP);
  const [rowHeight, setRowHeight] = useState(ESTIMATED_ROW);
  const rowCount = Math.ceil(rows.length / columns);
  const heights = useMemo(() => Array<number>(rowCount).fill(rowHeight + GAP), [rowCount, rowHeight]);
  const slice = useWindowSlice(box, heights, OVERSCAN);
  const first = Math.min(slice.first, rowCount);
  const end = Math.min(slice.end, rowCount);

  // Cards of one row share a height; the tallest mounted row stands for the others.
  useLayoutEffect(() => {
    const el = grid.current;
    const mountedRows = end - first;
    if (!el || mountedRows <= 0) return;
    const measured = Math.round((el.offsetHeight + GAP) / mountedRows - GAP);
    if (measured > 0 && Math.abs(measured - rowHeight) > 2) setRowHeight(measured);
  }, [first, end, rows, columns, rowHeight]);

  return (
    <div ref={box} data-testid="card-grid" data-mounted={(end - first) * columns}>
      <div style={{ height: slice.padBefore }} />
      <div ref={grid} className="grid" style={{ gap: GAP, gridTemplateColumns: `repeat(${columns}, minmax(0, 1fr))` }}>
        {rows.slice(first * columns, end * columns).map(renderCard)}
      </div>
      <div style={{ height: slice.padAfter }} />
    </div>
  );
}
