import { useNavigate } from 'react-router';
import { ListVideo, SearchX } from 'lucide-react';
import { Button } from './ui/button';

/** Something the address names does not exist (any more): say so and offer the way back. */
export function NotFoundState({ title, hint, backLabel, backTo }: { title: string; hint?: string; backLabel: string; backTo: string }) {
  const navigate = useNavigate();
  return (
    <div className="flex h-full flex-col items-center justify-center gap-3 p-10 text-center" role="status" data-testid="not-found">
      <SearchX className="h-10 w-10 text-muted-foreground" aria-hidden />
      <p className="text-lg font-semibold">{title}</p>
      {hint && <p className="max-w-md text-sm text-muted-foreground">{hint}</p>}
      <Button className="mt-2" onClick={() => navigate(backTo)}>
        <ListVideo /> {backLabel}
      </Button>
    </div>
  );
}
