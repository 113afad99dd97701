// The account panel. The console holds the session; the page sees only the account information.
import { $, createIdentity, failure, onLanguage, say, sayFailure, t, whileBusy } from '/identity.js';
import { call } from './api.js';
import { showPane } from './layout.js';
import { changed, onChange, onStatus, readStatus, state } from './state.js';

const panel = createIdentity({
  accountAction,
  getIdentity: () => state.identity,
  getServer: () => state.status.hub,
});

let managing = false;

export function startAccount() {
  $('accountToggle').addEventListener('click', () => ($('identity').offsetParent ? close() : open()));
  $('back').addEventListener('click', close);
  $('identity').addEventListener('keydown', ({ key }) => key === 'Escape' && close());
  onLanguage(() => panel.renderIdentity());
  onChange(() => {
    const key = state.identity ? 'myAccount' : 'signIn';
    $('accountToggle').textContent = $('accountTitle').textContent = t(key);
  });
  onStatus((status, first) => {
    if (first && !status.managed && !status.room) showAccount(true);
    follow(status).catch(sayFailure);
  });
}

export function showAccount(shown) {
  $('identity').hidden = !shown;
  $('accountToggle').setAttribute('aria-expanded', shown);
  if (shown) panel.renderIdentity();
}

function open() {
  showAccount(true);
  showPane('identity');
  ($('accountUser') ?? $('identityBody')).focus();
}

function close() {
  showAccount(false);
  showPane('conversation');
  $('accountToggle').focus();
}

function setIdentity(identity, inviteCode) {
  if (identity?.sid !== state.identity?.sid) panel.resetView();
  state.identity = identity;
  panel.renderIdentity(inviteCode);
  changed();
}

/** Sends a team or transcript command, whose answer is the hub's own. */
export async function rpc(command) {
  const answer = await call('/identity', { command });
  if (!answer.signedOut) return answer;
  setIdentity(null);
  await readStatus();
  throw failure('expired');
}

/** Keeps the identity in step with a console that was signed in, moved or signed out behind the page's back. */
async function follow({ managed, online, room }) {
  if (managing) return;
  if (!managed && state.identity) setIdentity(null);
  if (managed && (!state.identity || !online || state.identity.room !== room))
    setIdentity((await rpc({ action: 'info' })).info);
}

async function accountAction(button, command, server = '') {
  if (managing) return;
  managing = true;
  say(t('working'));
  try {
    await whileBusy(button, async () => {
      const answer = await call('/identity', { server, command });
      if (answer.info && server) localStorage.accountDirectory = server;
      setIdentity(answer.info ?? null, answer.code);
      await readStatus();
      const expired = Boolean(answer.signedOut) && command.action !== 'logout';
      say(t(expired ? 'expired' : 'done'), expired);
    });
  } catch (error) {
    if (error.cause === 'localLogout' || error.cause === 'expired') setIdentity(null);
    // The hub's address is folded away, and is the first thing to check.
    if (error.cause === 'accountOffline') $('signInAdvanced')?.setAttribute('open', '');
    sayFailure(error);
  } finally {
    managing = false;
  }
}
