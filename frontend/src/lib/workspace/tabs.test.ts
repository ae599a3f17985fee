import { describe, expect, it } from 'vitest';
import { followTab, type WorkspaceTab } from './tabs';

describe('tab following the lists', () => {
  it.each<[WorkspaceTab, number, number, number, WorkspaceTab]>([
    ['drafts', 3, 0, 0, 'drafts'],
    ['drafts', 3, 1, 0, 'editing'],
    ['drafts', 5, 1, 1, 'drafts'],
    ['drafts', 0, 1, 1, 'editing'],
    ['drafts', 0, 0, 0, 'rendered'],
    ['editing', 2, 1, 1, 'editing'],
    ['editing', 2, 0, 1, 'drafts'],
    ['editing', 0, 0, 1, 'rendered'],
    ['rendered', 0, 0, 0, 'rendered'],
    ['rendered', 4, 2, 0, 'rendered'],
  ])('%s with %d drafts, %d editing (before %d) → %s', (tab, drafts, editing, before, expected) => {
    expect(followTab(tab, drafts, editing, before)).toBe(expected);
  });
});
