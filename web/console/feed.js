// The conversation as the console recorded it. Every open page shows the same lines.
import { $ } from '/identity.js';
import { messageLog } from '/targeting.js';
import { call, consoleKey } from './api.js';
import { changed, state } from './state.js';

const clearedKey = `clear-${consoleKey}`;
const log = messageLog($('messages'));
const shown = new Map();
let cursor = Number(sessionStorage.getItem(clearedKey)) || 0;
let reading = Promise.resolve();

export function startFeed() {
  $('clear').addEventListener('click', () => {
    sessionStorage.setItem(clearedKey, cursor);
    shown.clear();
    log.clear();
  });
}

/** Reads the new lines. Reads queue up, so that no line is shown twice and no stale speaker comes back. */
export function readFeed() {
  const read = reading.then(async () => show(await call(`/feed?after=${cursor}`)));
  reading = read.catch(() => {});
  return read;
}

/** Records a line, which without an author is the user's own, and brings it into view. */
export async function writeLine(author, text, signal) {
  await call('/feed', { author, text, skipped: !text.trim() }, signal);
  await readFeed();
  log.toEnd();
}

function show({ first, lines, pending }) {
  for (const [number, node] of shown) {
    if (first !== null && number >= first) break;
    node.remove();
    shown.delete(number);
  }
  for (const [number, line] of lines) {
    shown.set(number, log.add(message(line)));
    cursor = number;
  }
  log.setWaiting(pending.map((author) => ({ author })));
  if (JSON.stringify(pending) !== JSON.stringify(state.pending)) {
    state.pending = pending;
    changed();
  }
}

function message({ author, text, skipped }) {
  const said = skipped ? { failed: true, textKey: 'skipped' } : { text };
  return author ? { author, ...said } : { authorKey: 'you', mine: true, ...said };
}
