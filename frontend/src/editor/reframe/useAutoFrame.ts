// Runs a focus proposal for the cut open in the editor: progress from the back end's events, the
// proposed keyframes handed to the editor in one change, cancellation on request or on close.
import { useCallback, useEffect, useReducer, useRef } from 'react';
import { CancelFocusProposal, ProposeFocusKeyframes, on } from '@/bridge';
import { autoFrameReducer, isCancelledProposal, proposalKeyframes } from '@/lib/autoFrame';
import type { FocusKeyframe } from '@/lib/cutEditorState';
import { errorText } from '@/lib/errors';

export interface AutoFrameTarget {
  historyRecordId: string;
  sourceFilePath: string;
  startMs: number;
  endMs: number;
}

export function useAutoFrame(target: AutoFrameTarget, existing: number, onKeyframesChange: (next: FocusKeyframe[]) => void) {
  const [state, dispatch] = useReducer(autoFrameReducer, { status: 'idle' });
  const latest = useRef({ target, onKeyframesChange });
  latest.current = { target, onKeyframesChange };
  const running = useRef(false);

  const run = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    const { historyRecordId, sourceFilePath, startMs, endMs } = latest.current.target;
    const off = on('reframe:progress', (d) => {
      if (d?.historyRecordId === historyRecordId) dispatch({ type: 'progress', progress: Number(d.progress) || 0 });
    });
    try {
      const proposal = await ProposeFocusKeyframes(historyRecordId, sourceFilePath, startMs, endMs);
      if (!running.current) return; // closed meanwhile
      const keyframes = proposalKeyframes(proposal, endMs - startMs);
      latest.current.onKeyframesChange(keyframes);
      dispatch({ type: 'finished', keyframes: keyframes.length, faces: proposal?.facesFound ?? 0 });
    } catch (err) {
      const text = errorText(err);
      dispatch(isCancelledProposal(text) ? { type: 'cancelled' } : { type: 'failed', error: text });
    } finally {
      off();
      running.current = false;
    }
  }, []);

  const request = useCallback(() => {
    dispatch({ type: 'request', existing });
    if (existing === 0) void run();
  }, [existing, run]);

  const confirm = useCallback(() => {
    dispatch({ type: 'confirm' });
    void run();
  }, [run]);

  const cancel = useCallback(() => {
    if (!running.current) return;
    CancelFocusProposal(latest.current.target.historyRecordId).catch((err) => {
      // It may have finished just before the cancel arrived; its answer settles the state.
      console.warn('cancel focus proposal:', errorText(err));
    });
  }, []);

  // Closing the editor stops an analysis nobody waits for any more.
  useEffect(
    () => () => {
      if (!running.current) return;
      running.current = false;
      CancelFocusProposal(latest.current.target.historyRecordId).catch(() => {
        // already finished: nothing to stop
      });
    },
    [],
  );

  const dismiss = useCallback(() => dispatch({ type: 'dismiss' }), []);
  return { state, request, confirm, cancel, dismiss };
}
