import { useEffect } from 'react';
import { BrowserRouter, Route, Routes } from 'react-router';
import { GetSettings, connectEvents } from '@/bridge';
import { TooltipProvider } from '@/components/ui/tooltip';
import { PathPromptProvider } from '@/components/PathPrompt';
import { ThemeProvider, useTheme } from '@/stores/ThemeProvider';
import { LocaleProvider } from '@/stores/LocaleProvider';
import { SystemStatusProvider } from '@/stores/SystemStatusProvider';
import { ActiveTranscriptionsProvider } from '@/stores/ActiveTranscriptionsProvider';
import { CutJobsProvider } from '@/stores/CutJobsProvider';
import { SidebarLayoutProvider } from '@/stores/SidebarLayoutProvider';
import { UpdateProvider } from '@/stores/UpdateProvider';
import { ModelPullProvider } from '@/stores/ModelPullProvider';
import { normalizeTheme } from '@/lib/theme';
import { HomeScreen } from '@/screens/HomeScreen';
import { TranscriptionProgressScreen } from '@/screens/TranscriptionProgressScreen';
import { TranscriptionsListScreen } from '@/screens/TranscriptionsListScreen';
import { HistoryDetailScreen } from '@/screens/HistoryDetailScreen';
import { SettingsScreen } from '@/screens/SettingsScreen';

/** Adopts the configured theme once at start (the locale chooses itself, LocaleProvider). */
function StartupSync() {
  const { theme, adoptTheme } = useTheme();
  useEffect(() => {
    connectEvents();
    GetSettings().then(
      (s) => {
        const configured = normalizeTheme(s?.theme);
        if (configured !== theme) adoptTheme(configured);
      },
      () => {},
    );
    // start-up only
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}

export function App() {
  return (
    <ThemeProvider>
      <LocaleProvider>
        <TooltipProvider>
          <SystemStatusProvider>
            <ActiveTranscriptionsProvider>
              <CutJobsProvider>
                <SidebarLayoutProvider>
                  <UpdateProvider>
                    <ModelPullProvider>
                        <BrowserRouter>
                          <PathPromptProvider>
                            <StartupSync />
                            <Routes>
                              <Route path="/" element={<HomeScreen />} />
                              <Route path="/transcription/:id" element={<TranscriptionProgressScreen />} />
                              <Route path="/history" element={<TranscriptionsListScreen />} />
                              <Route path="/history/:id" element={<HistoryDetailScreen />} />
                              <Route path="/settings" element={<SettingsScreen />} />
                              <Route path="*" element={<HomeScreen />} />
                            </Routes>
                          </PathPromptProvider>
                        </BrowserRouter>
                    </ModelPullProvider>
                  </UpdateProvider>
                </SidebarLayoutProvider>
              </CutJobsProvider>
            </ActiveTranscriptionsProvider>
          </SystemStatusProvider>
        </TooltipProvider>
      </LocaleProvider>
    </ThemeProvider>
  );
}
