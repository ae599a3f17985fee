// The building blocks of the settings tabs: a titled section, a labelled field, and a path field
// with its Browse button.
import type { ReactNode } from 'react';
import { FolderOpen } from 'lucide-react';
import { Button } from '@/components/ui/button';
import { Checkbox } from '@/components/ui/checkbox';
import { Input, Label } from '@/components/ui/input';
import { BROWSE_KINDS, type SettingsForm } from '@/lib/settingsForm';
import { useT } from '@/stores/LocaleProvider';
import type { SettingsFormState } from './useSettingsForm';

export function Section({ title, help, children }: { title: string; help?: string; children: ReactNode }) {
  return (
    <section className="rounded-xl border bg-card p-6 shadow-sm">
      <h2 className="text-base font-semibold">{title}</h2>
      {help && <p className="mt-1 text-sm text-muted-foreground">{help}</p>}
      <div className="mt-5 space-y-5">{children}</div>
    </section>
  );
}

export function Field({ label, hint, children, htmlFor }: { label: string; hint?: ReactNode; children: ReactNode; htmlFor?: string }) {
  return (
    <div className="space-y-2">
      <Label htmlFor={htmlFor}>{label}</Label>
      {children}
      {hint && <div className="text-xs text-muted-foreground">{hint}</div>}
    </div>
  );
}

export function PathInput(props: { f: SettingsFormState; field: keyof SettingsForm; placeholder: string; picker?: () => Promise<string>; browseLabel?: string }) {
  const t = useT();
  const { f, field, placeholder, picker } = props;
  return (
    <div className="flex gap-2">
      <Input
        id={`field-${field}`}
        ref={f.inputRef(field)}
        value={String(f.form[field] ?? '')}
        onChange={(e) => f.set(field, e.target.value as never)}
        placeholder={placeholder}
        className="font-mono text-[13px]"
        data-testid={`field-${field}`}
      />
      {(picker || BROWSE_KINDS[field]) && (
        <Button type="button" variant="outline" onClick={() => void f.browse(field, picker)}>
          <FolderOpen /> {props.browseLabel ?? t('settings.browse')}
        </Button>
      )}
    </div>
  );
}

/** A boolean field of the form: its checkbox, its name and a line saying what it does. */
export function CheckField(props: { f: SettingsFormState; field: 'keepFillerWords' | 'offlineSegmentation'; label: string; hint: string; testId: string }) {
  const { f, field } = props;
  return (
    <label className="flex items-start gap-2 rounded-lg border p-3 text-sm">
      <Checkbox className="mt-0.5" checked={f.form[field]} onCheckedChange={(v) => f.set(field, v === true)} data-testid={props.testId} />
      <span>
        <span className="font-medium">{props.label}</span>
        <span className="mt-0.5 block text-xs text-muted-foreground">{props.hint}</span>
      </span>
    </label>
  );
}

/** Each form tab's content gets the form. */
export interface TabProps {
  f: SettingsFormState;
}
