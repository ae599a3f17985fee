import type { ReactNode } from 'react';
import { useLocation } from 'react-router';
import { Captions, Cpu, Film, Mic, Palette, Scissors } from 'lucide-react';
import { PageLayout } from '@/components/layout/PageLayout';
import { Button } from '@/components/ui/button';
import { Spinner } from '@/components/ui/spinner';
import { Tabs, TabsContent, TabsList, TabsTrigger } from '@/components/ui/tabs';
import { cn } from '@/lib/utils';
import { useT } from '@/stores/LocaleProvider';
import { AppearanceTab } from './settings/AppearanceTab';
import { SegmentationTab } from './settings/SegmentationTab';
import { SubtitlesTab } from './settings/SubtitlesTab';
import { SystemTab } from './settings/SystemTab';
import { TranscriptionTab } from './settings/TranscriptionTab';
import { VideoTab } from './settings/VideoTab';
import type { TabProps } from './settings/parts';
import { useSettingsForm, type SettingsFormState } from './settings/useSettingsForm';

const TABS = [
  ['appearance', Palette],
  ['transcription', Mic],
  ['segmentation', Scissors],
  ['subtitles', Captions],
  ['video', Film],
  ['system', Cpu],
] as const;

const FORM_TABS: [string, (p: TabProps) => ReactNode][] = [
  ['transcription', TranscriptionTab],
  ['segmentation', SegmentationTab],
  ['subtitles', SubtitlesTab],
  ['video', VideoTab],
  ['system', SystemTab],
];

function FormFooter({ f }: TabProps) {
  const t = useT();
  const { saving } = f;
  // A success said earlier gives way to the edits made since.
  const notice = f.notice && !(f.notice.ok && f.dirty) ? f.notice : null;
  return (
    <div className="sticky bottom-0 -mx-1 mt-6 flex items-center justify-end gap-4 border-t bg-background/85 px-1 py-4 backdrop-blur">
      {notice && (
        <p className={cn('mr-auto text-sm', notice.ok ? 'text-success' : 'text-destructive')} role={notice.ok ? 'status' : 'alert'} data-testid="settings-notice">
          {notice.text}
        </p>
      )}
      {!notice && f.dirty && (
        <p className="mr-auto text-sm text-muted-foreground" data-testid="settings-unsaved">
          {t('settings.unsaved')}
        </p>
      )}
      <Button onClick={f.save} disabled={saving || !f.view} data-testid="save-settings">
        {saving && <Spinner />}
        {saving ? t('settings.saving') : t('settings.save')}
      </Button>
    </div>
  );
}

/** A tab of the form: the load's failure or spinner until the settings are read, then the fields and Save. */
function FormTab({ value, f, children }: { value: string; f: SettingsFormState; children: ReactNode }) {
  return (
    <TabsContent value={value}>
      {f.loadError ? (
        <p className="text-sm text-destructive">{f.loadError}</p>
      ) : !f.view ? (
        <div className="flex justify-center py-16">
          <Spinner className="h-6 w-6 text-primary" />
        </div>
      ) : (
        <>
          <div className="space-y-5">{children}</div>
          <FormFooter f={f} />
        </>
      )}
    </TabsContent>
  );
}

export function SettingsScreen() {
  // `/settings?tab=transcription` opens that tab (links from dialogs that send the user here).
  const requestedTab = new URLSearchParams(useLocation().search).get('tab') ?? '';
  const t = useT();
  const f = useSettingsForm();

  return (
    <PageLayout active="settings" header={<h1 className="text-base font-semibold">{t('settings.title')}</h1>}>
      <div className="mx-auto max-w-4xl px-8 py-6">
        <Tabs defaultValue={TABS.some(([v]) => v === requestedTab) ? requestedTab : 'appearance'}>
          <TabsList className="grid h-auto w-full grid-cols-3 lg:grid-cols-6">
            {TABS.map(([value, Icon]) => (
              <TabsTrigger key={value} value={value} data-testid={`tab-${value}`}>
                <Icon />
                {t(`settings.tabs.${value}`)}
              </TabsTrigger>
            ))}
          </TabsList>
          <TabsContent value="appearance" className="space-y-5">
            <AppearanceTab />
          </TabsContent>
          {FORM_TABS.map(([value, Tab]) => (
            <FormTab key={value} value={value} f={f}>
              <Tab f={f} />
            </FormTab>
          ))}
        </Tabs>
      </div>
    </PageLayout>
  );
}
