import { failure } from '/identity.js';

/** Posts to a portal route. The session travels in a cookie that no script can read. */
export async function post(body, route = '') {
  let response, text;
  try {
    response = await fetch(`/v1/portal${route}`, {
      method: 'POST',
      headers: { 'x-tallowick': 'portal', 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      redirect: 'error',
    });
    text = await response.text();
  } catch {
    throw failure('accountOffline');
  }
  if (response.ok) return JSON.parse(text);
  throw failure(response.status === 413 ? 'portalSize' : text.trim() || 'failed');
}
