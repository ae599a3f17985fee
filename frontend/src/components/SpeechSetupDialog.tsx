import { useState } from 'react';
import { useNavigate } from 'react-router';
import { AlertTriangle } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Dialog, DialogContent, DialogTitle } from '@/components/ui/dialog';
import { SpeechModelManager } from '@/components/SpeechModelManager';
import type { SpeechReadiness } from '@/lib/speechModels';
import { useT } from '@/stores/LocaleProvider';
import { useSystemStatus } from '@/stores/SystemStatusProvider';

/**
 * Shown when a transcription is asked for while whisper-cli or its model is missing: says which,
 * and offers the model download in place; "Choose video" goes on once the model is there.
 */
export function SpeechSetupDialog({
  readiness,
  onClose,
  onContinue,
}: {
  readiness: SpeechReadiness | null;
  onClose: () => void;
  onContinue: () => void;
}) {
  const t = useT();
  const navigate = useNavigate();
  const { recheck } = useSystemStatus();
  const [modelReady, setModelReady] = useState(false);
  const open = readiness !== null;

  return (
    <Dialog open={open} onOpenChange={(v) => !v && onClose()}>
      <DialogContent className="max-w-xl" aria-describedby={undefined} data-testid="speech-setup-dialog">
        <DialogTitle className="flex items-center gap-2">
          <AlertTriangle className="h-5 w-5 text-warning" />
          {t('speechSetup.title')}
        </DialogTitle>
        {readiness?.cliMissing && (
          <p className="text-sm" data-testid="speech-setup-cli">
            {t(readiness.cliBroken ? 'speechSetup.cliBroken' : 'speechSetup.cliMissing')}
          </p>
        )}
        {readiness?.modelMissing && !modelReady && (
          <p className="text-sm" data-testid="speech-setup-model">
            {readiness.modelInvalid ? t('speechSetup.modelInvalid') : t('speechSetup.modelMissing')}
          </p>
        )}
        {readiness?.modelMissing && (
          <SpeechModelManager
            firstRun
            onModelReady={() => {
              setModelReady(true);
              void recheck();
            }}
          />
        )}
        <div className="flex justify-end gap-2">
          <Button
            variant="outline"
            onClick={() => {
              onClose();
              navigate('/settings?tab=transcription');
            }}
          >
            {t('speechSetup.openSettings')}
          </Button>
          <Button onClick={onContinue} disabled={readiness?.cliMissing || (readiness?.modelMissing && !modelReady)}>
            {t('speechSetup.continue')}
          </Button>
        </div>
      </DialogContent>
    </Dialog>
  );
}
