import { $ } from './dom.js';
import { catalog, t } from './language.js';

export function say(text, bad = false) {
  const line = $('status');
  // Writing the same text again would have a screen reader repeat it at every poll.
  if (line.textContent !== text) line.textContent = text;
  line.classList.toggle('bad', bad);
}

export const sayFailure = (error) => say(error.message || t('failed'), true);

/** Takes back a failure that is over, unless something else has been said since. */
export function unsayFailure(error) {
  if (error && $('status').textContent === t(error.cause)) say('');
}

/** Runs a change of language, and says the status line's message again in the new one. */
export function keepingStatus(change) {
  const line = $('status');
  const key = Object.keys(catalog.messages).find((candidate) => t(candidate) === line.textContent);
  change();
  if (key) say(t(key), line.classList.contains('bad'));
}
