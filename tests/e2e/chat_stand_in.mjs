// A chat-completions stand-in for the browser suites: answers POST …/chat/completions in the
// OpenAI format with the cuts it was given, and remembers each request (body and authorization).
import { createServer } from 'node:http';

/**
 * Starts the stand-in on a free loopback port. `cuts` are the model's answer
 * ({context_title, start, end, description, and optionally score and reason}); `status` other
 * than 200 answers with an error body. `setCuts` changes the answer for the next requests, and
 * `withoutScores` strips score and reason from it (an answer as older prompts got).
 */
export async function startChatStandIn({ cuts, status = 200 } = { cuts: [] }) {
  const requests = [];
  let answer = cuts;
  const server = createServer((req, res) => {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      if (req.method !== 'POST' || !req.url.endsWith('/chat/completions')) {
        res.writeHead(404, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: { message: 'not found' } }));
        return;
      }
      let parsed = null;
      try {
        parsed = JSON.parse(body);
      } catch {
        res.writeHead(400, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: { message: 'invalid JSON body' } }));
        return;
      }
      requests.push({ url: req.url, authorization: req.headers.authorization ?? '', body: parsed });
      if (status !== 200) {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify({ error: { message: 'stand-in failure', type: 'server_error' } }));
        return;
      }
      const content = JSON.stringify({ cuts: answer });
      res.writeHead(200, { 'Content-Type': 'application/json' });
      res.end(
        JSON.stringify({
          id: 'chatcmpl-stand-in',
          object: 'chat.completion',
          model: parsed.model,
          choices: [{ index: 0, message: { role: 'assistant', content }, finish_reason: 'stop' }],
          usage: { prompt_tokens: 100, completion_tokens: 50, total_tokens: 150 },
        }),
      );
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}`,
    requests,
    setCuts: (next) => {
      answer = next;
    },
    close: () => new Promise((r) => server.close(r)),
  };
}

/** The cuts without `score` and `reason`. */
export function withoutScores(cuts) {
  return cuts.map(({ score: _score, reason: _reason, ...rest }) => rest);
}
