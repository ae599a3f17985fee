import { describe, expect, it } from 'vitest';
import type { SettingsView } from '@/bridge/types';
import { buildCaptionStyleInput, captionChanged, captionStyleOf, changedFields, formFromView, pendingSaves, validateForm } from './settingsForm';

const view = (extra: Record<string, unknown> = {}): SettingsView =>
  ({
    openAIModel: 'gpt-4o-mini',
    subtitleFontFamily: 'Anton',
    subtitleFontSize: 72,
    subtitleCaptionMode: 'karaoke',
    subtitleHighlightColor: 'cyan',
    subtitleHighlightBoxColor: '',
    subtitleWordsOnScreen: 2,
    ...extra,
  }) as unknown as SettingsView;

describe('settings form: word-caption defaults', () => {
  it('loads the stored mode and colours, and reads an unknown mode or a missing record as classic', () => {
    expect(formFromView(view())).toMatchObject({ captionMode: 'karaoke', highlightColor: 'cyan', highlightBoxColor: '', wordsOnScreen: 2 });
    expect(formFromView(view({ subtitleCaptionMode: 'sparkle' })).captionMode).toBe('classic');
    expect(formFromView({} as SettingsView).captionMode).toBe('classic');
  });

  it('saves the whole stored style with only the word-caption fields changed', () => {
    const form = { ...formFromView(view()), captionMode: 'highlight' as const, highlightBoxColor: '#112233' };
    // The stored style moved on since the load (an editor saved a bigger font): that is kept.
    const input = buildCaptionStyleInput(form, view({ subtitleFontSize: 90 }));
    expect(input).toMatchObject({
      subtitleCaptionMode: 'highlight',
      subtitleHighlightBoxColor: '#112233',
      subtitleWordsOnScreen: 2,
      subtitleFontFamily: 'Anton',
      subtitleFontSize: 90,
    });
    expect(captionStyleOf(form, null).fontFamily).toBe('Impact');
  });
});

describe('settings form: dirty and validation', () => {
  const loaded = formFromView(view({ openAIBaseURL: 'not a url' }));

  it('names the changed fields and tells a caption change apart', () => {
    expect(changedFields(loaded, loaded)).toEqual([]);
    const edited = { ...loaded, fontsDir: '/f', wordsOnScreen: 3 };
    expect(changedFields(edited, loaded).sort()).toEqual(['fontsDir', 'wordsOnScreen']);
    expect(captionChanged(edited, loaded)).toBe(true);
    expect(captionChanged({ ...loaded, fontsDir: '/f' }, loaded)).toBe(false);
  });

  it.each([
    ['a web address', { whisperModelsBaseURL: 'https://models.example/ggml' }, []],
    ['a blank address (the default)', { whisperModelsBaseURL: '  ' }, []],
    ['an address without a scheme', { whisperModelsBaseURL: 'models.example/ggml' }, ['whisperModelsBaseURL:settings.invalid.url']],
    ['a file address', { openAIBaseURL: 'file:///etc/passwd' }, ['openAIBaseURL:settings.invalid.url']],
    ['a named colour', { highlightColor: 'orange' }, []],
    ['an unreadable colour', { highlightColor: '#12' }, ['highlightColor:settings.invalid.color']],
    ['no box', { highlightBoxColor: '' }, []],
    ['a bad box colour', { highlightBoxColor: 'glow' }, ['highlightBoxColor:settings.invalid.color']],
    ['four words at once', { wordsOnScreen: 4 }, ['wordsOnScreen:settings.invalid.wordsOnScreen']],
    ['a fraction of a word', { wordsOnScreen: 1.5 }, ['wordsOnScreen:settings.invalid.wordsOnScreen']],
  ])('validates %s', (_name, change, expected) => {
    const found = validateForm({ ...loaded, ...change }, loaded).map((p) => `${p.field}:${p.key}`);
    expect(found).toEqual(expected);
  });

  it('never blocks a save on a stored value the user did not touch', () => {
    expect(validateForm({ ...loaded, fontsDir: '/f' }, loaded)).toEqual([]);
  });
});

describe('one Save for the whole screen', () => {
  const loaded = formFromView(view());
  it('writes the glossary when only the glossary changed, and the caption style only when its fields did', () => {
    const cases: [string, Partial<ReturnType<typeof formFromView>>, boolean, string[]][] = [
      ['nothing changed', {}, false, ['settings']],
      ['only the glossary', {}, true, ['settings', 'glossary']],
      ['a caption field and the glossary', { highlightColor: 'yellow' }, true, ['settings', 'captionStyle', 'glossary']],
    ];
    for (const [what, patch, glossaryEdited, saves] of cases) {
      expect(pendingSaves({ ...loaded, ...patch }, loaded, glossaryEdited), what).toEqual(saves);
    }
  });
});
