import { describe, expect, it } from 'vitest';
import { followTab, type WorkspaceTab } from './tabs';

describe('tab following the lists', () => {
  it.each<[WorkspaceTab, number, number, WorkspaceTab]>([
    ['drafts', 3, 0, 'drafts'],
    ['drafts', 3, 1, 'editing'],
    ['drafts', 0, 0, 'rendered'],
    ['editing', 2, 1, 'editing'],
    ['editing', 2, 0, 'drafts'],
    ['editing', 0, 0, 'rendered'],
    ['rendered', 0, 0, 'rendered'],
    ['rendered', 4, 2, 'rendered'],
  ])('%s with %d drafts and %d editing → %s', (tab, drafts, editing, expected) => {
    expect(followTab(tab, drafts, editing)).toBe(expected);
  });
});
