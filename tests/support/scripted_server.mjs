// An HTTP server that answers only when the test says so: the way to hold the program at a chosen step.
import { once } from 'node:events';
import http from 'node:http';
import { text } from 'node:stream/consumers';

import { eventually, listen } from './program.mjs';

/**
 * Gives `address`, and `next()` for the oldest request not yet taken: its `url`, `headers` and JSON `body`,
 * `answer(value, status)`, which sends a string as it is and anything else as JSON, and the promise `closed`.
 */
export async function scriptedServer(t) {
  const requests = [];
  const server = http.createServer(async (request, response) => {
    const closed = once(response, 'close');
    const body = await text(request);
    const answer = (value, status = 200) =>
      response.writeHead(status).end(typeof value === 'string' ? value : JSON.stringify(value));
    requests.push({ url: request.url, headers: request.headers, body: body && JSON.parse(body), answer, closed });
  });
  // An idle connection that Node closed could cross with the program's next request.
  server.keepAliveTimeout = 0;
  return { address: `127.0.0.1:${await listen(t, server)}`, next: () => eventually(() => requests.shift()) };
}

/** Starts a request with `send({ signal })`, and gives the function that hangs up on it. */
export function abandonable(send) {
  const controller = new AbortController();
  send({ signal: controller.signal }).catch(() => {});
  return () => controller.abort();
}
