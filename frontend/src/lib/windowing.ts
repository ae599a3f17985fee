// Which items of a long list are near the viewport, so a list of hundreds of cards or thousands
// of words mounts only those and stands in for the rest with empty space of the same height.

/** The items to mount, [first, end), and the space that replaces the ones before and after. */
export interface WindowSlice {
  first: number;
  end: number;
  padBefore: number;
  padAfter: number;
}

/**
 * The slice of items (heights in pixels, in order) that meets the view [viewTop, viewTop +
 * viewHeight) measured from the list's top, widened by `overscan` pixels on both sides. Heights
 * of 0 or less count as 1 so that the slice always moves forward. An empty list gives an empty
 * slice; a view above the list gives its first item, below it its last.
 */
export function windowSlice(heights: readonly number[], viewTop: number, viewHeight: number, overscan: number): WindowSlice {
  const n = heights.length;
  if (n === 0) return { first: 0, end: 0, padBefore: 0, padAfter: 0 };
  const top = viewTop - overscan;
  const bottom = viewTop + viewHeight + overscan;
  let y = 0;
  let first = 0;
  while (first < n - 1 && y + Math.max(1, heights[first]) <= top) {
    y += Math.max(1, heights[first]);
    first++;
  }
  const padBefore = y;
  let end = first;
  while (end < n && (end === first || y < bottom)) {
    y += Math.max(1, heights[end]);
    end++;
  }
  let padAfter = 0;
  for (let i = end; i < n; i++) padAfter += Math.max(1, heights[i]);
  return { first, end, padBefore, padAfter };
}

/** Columns of a CSS grid "repeat(auto-fill, minmax(min, 1fr))" of that width and gap; at least 1. */
export function gridColumns(width: number, minItem: number, gap: number): number {
  return Math.max(1, Math.floor((width + gap) / (minItem + gap)));
}

/**
 * Heights of consecutive blocks laid out inline as one running text: each block from the top of
 * its first line to the top of the next block's (a block that ends mid-line shares that line
 * with the next), the last one to the bottom of the run. The heights add up to the run's height.
 */
export function inlineBlockHeights(tops: readonly number[], runBottom: number): number[] {
  return tops.map((top, i) => Math.max(0, (i + 1 < tops.length ? tops[i + 1] : runBottom) - top));
}
