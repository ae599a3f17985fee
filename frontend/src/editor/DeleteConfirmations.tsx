import { ConfirmDialog } from '@/components/ConfirmDialog';
import type { FocusKeyframe, Removal } from '@/lib/cutEditorState';
import type { StepKind } from '@/lib/editorDocument';
import { useT } from '@/stores/LocaleProvider';

/** The two confirmations before a removal or a focus keyframe is deleted; `removalIndex` /
 *  `keyframeIndex` name the entry asked about (null: closed). */
export function DeleteConfirmations(props: {
  removals: Removal[];
  keyframes: FocusKeyframe[];
  removalIndex: number | null;
  keyframeIndex: number | null;
  onCloseRemoval: () => void;
  onCloseKeyframe: () => void;
  onRemovalsChange: (next: Removal[], step: StepKind) => void;
  onKeyframesChange: (next: FocusKeyframe[], step: StepKind) => void;
  /** Where the focus goes once a confirmation has closed (see ConfirmDialog). */
  onCloseAutoFocus?: (e: Event) => void;
}) {
  const t = useT();
  const { removalIndex, keyframeIndex } = props;
  return (
    <>
      <ConfirmDialog
        open={removalIndex !== null}
        onOpenChange={(o) => !o && props.onCloseRemoval()}
        title={t('cut.preview.removalBar.deleteConfirm.title')}
        description={t('cut.preview.removalBar.deleteConfirm.description')}
        cancelLabel={t('cut.preview.removalBar.deleteConfirm.cancel')}
        confirmLabel={t('cut.preview.removalBar.deleteConfirm.confirm')}
        destructive
        onCloseAutoFocus={props.onCloseAutoFocus}
        onConfirm={async () => {
          if (removalIndex !== null) props.onRemovalsChange(props.removals.filter((_, i) => i !== removalIndex), 'deleteRemoval');
        }}
      />
      <ConfirmDialog
        open={keyframeIndex !== null}
        onOpenChange={(o) => !o && props.onCloseKeyframe()}
        title={t('cut.preview.focusBar.deleteConfirm.title')}
        description={t('cut.preview.focusBar.deleteConfirm.description')}
        cancelLabel={t('cut.preview.focusBar.deleteConfirm.cancel')}
        confirmLabel={t('cut.preview.focusBar.deleteConfirm.confirm')}
        destructive
        onCloseAutoFocus={props.onCloseAutoFocus}
        onConfirm={async () => {
          if (keyframeIndex !== null) props.onKeyframesChange(props.keyframes.filter((_, i) => i !== keyframeIndex), 'deleteKeyframe');
        }}
      />
    </>
  );
}
