// Where no native picker can open (a browser against the server), the path is typed instead.
import { createContext, useCallback, useContext, useRef, useState, type ReactNode } from 'react';
import { isDialogUnavailable } from '@/bridge';
import { Dialog, DialogContent, DialogTitle } from './ui/dialog';
import { Button } from './ui/button';
import { Input } from './ui/input';
import { useT } from '@/stores/LocaleProvider';

interface PromptRequest {
  title: string;
  confirmLabel: string;
  placeholder: string;
  resolve: (value: string) => void;
}

type AskPath = (title: string, confirmLabel: string, placeholder: string) => Promise<string>;

const PathPromptContext = createContext<AskPath>(async () => '');

export function PathPromptProvider({ children }: { children: ReactNode }) {
  const t = useT();
  const [request, setRequest] = useState<PromptRequest | null>(null);
  const [value, setValue] = useState('');
  const requestRef = useRef<PromptRequest | null>(null);

  const ask = useCallback<AskPath>(
    (title, confirmLabel, placeholder) =>
      new Promise<string>((resolve) => {
        requestRef.current?.resolve('');
        const req = { title, confirmLabel, placeholder, resolve };
        requestRef.current = req;
        setValue('');
        setRequest(req);
      }),
    [],
  );

  const finish = (result: string) => {
    requestRef.current?.resolve(result);
    requestRef.current = null;
    setRequest(null);
  };

  return (
    <PathPromptContext.Provider value={ask}>
      {children}
      <Dialog open={request !== null} onOpenChange={(open) => !open && finish('')}>
        <DialogContent className="max-w-lg" aria-describedby={undefined}>
          <DialogTitle>{request?.title}</DialogTitle>
          <form
            className="space-y-4"
            onSubmit={(e) => {
              e.preventDefault();
              finish(value.trim());
            }}
          >
            <Input autoFocus value={value} onChange={(e) => setValue(e.target.value)} placeholder={request?.placeholder} className="font-mono" data-testid="path-prompt-input" />
            <div className="flex justify-end gap-2">
              <Button type="button" variant="outline" onClick={() => finish('')}>
                {t('common.cancel')}
              </Button>
              <Button type="submit" disabled={!value.trim()} data-testid="path-prompt-submit">
                {request?.confirmLabel}
              </Button>
            </div>
          </form>
        </DialogContent>
      </Dialog>
    </PathPromptContext.Provider>
  );
}

/** Runs a picker; when no native dialog can open, asks for the path in a field instead. */
export function usePickPath() {
  const ask = useContext(PathPromptContext);
  return useCallback(
    async (picker: () => Promise<string>, title: string, confirmLabel: string, placeholder: string): Promise<string> => {
      try {
        return (await picker()) ?? '';
      } catch (err) {
        if (isDialogUnavailable(err)) return ask(title, confirmLabel, placeholder);
        throw err;
      }
    },
    [ask],
  );
}
