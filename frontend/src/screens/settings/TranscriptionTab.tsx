// Settings → Transcription: whisper-cli and its model, the speech model manager, the glossary.
import { SelectBinaryFile } from '@/bridge';
import { SpeechModelManager } from '@/components/SpeechModelManager';
import { GlossaryEditor } from '@/transcript/GlossaryEditor';
import { useT } from '@/stores/LocaleProvider';
import { CheckField, Field, PathInput, Section, type TabProps } from './parts';

/** Where whisper.cpp's ggml models are published; the back end's default when the field is blank. */
const DEFAULT_MODELS_BASE_URL = 'https://huggingface.co/ggerganov/whisper.cpp/resolve/main';

export function TranscriptionTab({ f }: TabProps) {
  const t = useT();
  return (
    <>
      <Section title={t('settings.whisper.title')} help={t('settings.whisper.help')}>
        <Field label={t('settings.whisper.cliPath')} htmlFor="field-whisperCLIPath">
          <PathInput f={f} field="whisperCLIPath" placeholder="/usr/local/bin/whisper-cli" picker={SelectBinaryFile} />
        </Field>
        <Field label={t('settings.whisper.modelPath')} htmlFor="field-whisperModelPath">
          <PathInput f={f} field="whisperModelPath" placeholder="/path/to/ggml-small.bin" picker={SelectBinaryFile} />
        </Field>
        <CheckField f={f} field="keepFillerWords" label={t('settings.whisper.keepFillers')} hint={t('settings.whisper.keepFillersHint')} testId="settings-keep-filler-words" />
      </Section>
      <Section title={t('settings.speechModel.title')} help={t('settings.speechModel.help')}>
        <SpeechModelManager onModelReady={f.adoptSpeechModel} onUse={(path) => f.set('whisperModelPath', path)} />
        <Field label={t('settings.speechModel.baseUrl')} hint={t('settings.speechModel.baseUrlHint', { url: DEFAULT_MODELS_BASE_URL })} htmlFor="field-whisperModelsBaseURL">
          <PathInput f={f} field="whisperModelsBaseURL" placeholder={DEFAULT_MODELS_BASE_URL} />
        </Field>
      </Section>
      <Section title={t('settings.glossary.title')} help={t('settings.glossary.help')}>
        <GlossaryEditor g={f.glossary} />
      </Section>
    </>
  );
}
