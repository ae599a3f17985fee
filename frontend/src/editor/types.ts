// The inputs the cut editor takes from the workspace.
import type { HistoryDetailView } from '@/bridge/types';
import type { CutEditorState } from '@/lib/cutEditorState';

/** The fields of a workspace cut row that the editor reads. */
export interface CutEditorRow {
  contextTitle?: string;
  startMs: number;
  endMs: number;
  burnSubtitles: boolean;
  mirrorHorizontal: boolean;
}

export interface CutEditorProps {
  history: HistoryDetailView;
  row: CutEditorRow;
  /** The row's state as read from storage or memory (defaults when never opened). */
  initialState: CutEditorState;
  /** Preview server base address from GetPreviewBaseURL; "" or absent gives relative addresses. */
  previewBaseUrl?: string;
  /** Every change of the state (removals, keyframes, style, blocks, position, mirror, overlays, tracks). */
  onStateChange(state: CutEditorState): void;
  /** The range was adjusted; the state given is already shifted to the new range. */
  onRangeChange?(startMs: number, endMs: number, state: CutEditorState): void;
  /** Back control: the workspace writes the state at once and moves the row to "Editing". */
  onClose(state: CutEditorState): void;
  /**
   * "Render cut". The state's `subtitleCues` are already shifted by the caption delay (empty: send none).
   * Resolves once the job was handed over; rejects with the error text when refused.
   * Absent while the row renders (the button is then disabled).
   */
  onRender?(state: CutEditorState): Promise<void>;
  /** Export tab: shown only when both are given. */
  platforms?: string[];
  onPlatformsChange?(platforms: string[]): void;
}
