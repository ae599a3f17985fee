/** Shown when the page was opened without its access token (the bare address): every call
 *  would be refused, so say which address to open instead of showing a broken interface. */
export function MissingTokenPage() {
  const port = window.location.port;
  return (
    <main className="flex min-h-screen items-center justify-center bg-background p-8 text-foreground">
      <div className="max-w-xl space-y-3 text-sm">
        <h1 className="text-lg font-semibold">Brisklet needs the address with its access token.</h1>
        <p>Open the address printed when Brisklet started:</p>
        <pre className="whitespace-pre-wrap rounded-md bg-muted p-3 font-mono text-xs">
          Brisklet listening on http://127.0.0.1:{port}/?token=…
        </pre>
        <p lang="pt-BR" className="text-muted-foreground">
          Abra o endereço mostrado quando o Brisklet foi iniciado (com o parâmetro token).
        </p>
      </div>
    </main>
  );
}
