// The room's transcript: the newest page first, then new lines as they come and older pages on request.
import { $, language, phrase, unsayFailure } from '/identity.js';
import { joinLabels, messageLog } from '/targeting.js';
import { post } from './api.js';
import { onSession, session, showFailure, watchSession } from './session.js';

const log = messageLog($('history'));
let firstId = 0;
let cursor = 0;
let polling = false;
/** The failure of the last read, which stays in the status line until a read succeeds. */
let problem = null;

export function startHistory() {
  $('older').addEventListener('click', () => readHistory(true));
  onSession(() => {
    firstId = cursor = 0;
    $('older').hidden = true;
    log.clear();
    readHistory();
  });
}

export async function readHistory(older = false) {
  const room = session.identity?.room;
  if (!room || polling) return;
  const current = watchSession();
  polling = true;
  // Not `disabled`, which would take the focus from the button at every poll.
  $('older').setAttribute('aria-disabled', 'true');
  try {
    const page = await post({
      action: 'transcript',
      room,
      ...(older ? { target: firstId, kind: 'older' } : { target: cursor }),
    });
    if (!current()) return;
    show(page, older);
    unsayFailure(problem);
    problem = null;
  } catch (error) {
    if (!current()) return;
    problem = error;
    showFailure(error);
  } finally {
    polling = false;
    $('older').removeAttribute('aria-disabled');
    if (!current()) readHistory();
  }
}

function show({ lines, hasMore }, older) {
  if (cursor === 0 && lines.length === 0) {
    if (!$('history').hasChildNodes()) $('history').append(phrase('p', 'noHistory', { class: 'blank' }));
    return;
  }
  if (cursor === 0) log.clear();
  if (older || cursor === 0) {
    firstId = lines[0]?.id ?? firstId;
    $('older').hidden = !hasMore;
  }
  if (older) return log.prepend(lines.map(message));
  for (const line of lines.filter(({ id }) => id > cursor)) {
    log.add(message(line));
    cursor = line.id;
  }
}

function message({ user, name, at, text }) {
  const date = new Date(at * 1000).toLocaleString(language(), { dateStyle: 'short', timeStyle: 'short' });
  // An answer's label begins with its model, which has the same avatar in the chat.
  return { author: joinLabels(user, name, date), speaker: name.split(' · ')[0] || user, text };
}
