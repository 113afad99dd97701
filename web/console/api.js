import { failure } from '/identity.js';

// The key arrives in the fragment, which no server is sent, and must not stay in the browser's history.
if (location.hash.length > 1) sessionStorage.consoleKey = location.hash.slice(1);
history.replaceState(null, '', '/');

// Opening a restarted console's address in the same tab changes only the fragment, which loads nothing by itself.
addEventListener('hashchange', () => location.reload());

export const consoleKey = sessionStorage.consoleKey ?? '';

/** Calls the console: a POST when there is `data`, else a GET. A failure always has a message to show. */
export async function call(path, data, signal) {
  let response, text;
  try {
    response = await fetch(path, {
      method: data === undefined ? 'GET' : 'POST',
      headers: { 'x-console': consoleKey, 'Content-Type': 'application/json' },
      body: JSON.stringify(data),
      signal,
    });
    text = await response.text();
  } catch {
    throw failure(signal?.aborted ? 'stopped' : 'consoleOffline');
  }
  if (response.ok) return JSON.parse(text);
  // A directory's refusal reaches the page as a sentence that names its status.
  if (response.status === 401 || /\b401\b/.test(text)) throw failure('unauth');
  throw failure(text.trim() || 'failed');
}
