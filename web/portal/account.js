// The account area, and the switch between the signed-out page and the workspace.
import { $, createIdentity, onLanguage, say, t, whileBusy } from '/identity.js';
import { post } from './api.js';
import { onSession, session, showFailure, switchSession } from './session.js';
import { refresh } from './workers.js';

// All tabs share one cookie, so a change of session in one makes the others stale.
const otherTabs = globalThis.BroadcastChannel && new BroadcastChannel('tallowick-directory');

let setup = false;
let managing = false;

const panel = createIdentity({
  portal: true,
  accountAction,
  getIdentity: () => session.identity,
  getSetup: () => setup,
  setSetup(value) {
    setup = value;
    drawTitle();
  },
});

export function startAccount() {
  otherTabs?.addEventListener('message', () => location.reload());
  addEventListener('pageshow', ({ persisted }) => persisted && location.reload());
  $('accountToggle').addEventListener('click', () => showAccount($('identity').hidden));
  $('back').addEventListener('click', close);
  addEventListener('keydown', ({ key }) => {
    if (key === 'Escape' && session.identity && !$('identity').hidden && !$('help').open) close();
  });
  onLanguage(() => {
    drawTitle();
    if (!$('identity').hidden) panel.renderIdentity();
  });
  onSession((identity) => {
    setup = false;
    panel.resetView();
    document.querySelector('main').classList.toggle('signedOut', !identity);
    $('welcome').hidden = Boolean(identity);
    $('accountToggle').hidden = $('back').hidden = !identity;
    drawTitle();
    showAccount(!identity);
  });
}

function drawTitle() {
  $('accountTitle').textContent = t(session.identity ? 'myAccount' : setup ? 'firstUser' : 'signIn');
}

function showAccount(shown, inviteCode) {
  $('identity').hidden = !shown;
  $('portal').hidden = shown;
  $('accountToggle').setAttribute('aria-expanded', shown);
  if (shown) panel.renderIdentity(inviteCode);
  else $('identityBody').replaceChildren();
}

function close() {
  showAccount(false);
  $('accountToggle').focus();
}

/** Sends one account command at a time. Only the page's first look at the session comes without a button. */
export async function accountAction(button, command) {
  if (managing) return;
  managing = true;
  say(t('working'));
  try {
    await whileBusy(button, async () => apply(await post(command), command, Boolean(button)));
  } catch (error) {
    if (!button) switchSession(null);
    showFailure(error, !button);
  } finally {
    managing = false;
  }
}

function apply({ info, code, signedOut }, { action }, byUser) {
  if (action === 'logout' || signedOut) {
    switchSession(null);
    otherTabs?.postMessage('session');
    say(t(action === 'logout' ? 'signIn' : 'expired'));
    $('accountUser').focus();
    return;
  }

  if (!info || info.sid !== session.identity?.sid || info.room !== session.identity.room) {
    switchSession(info ?? null);
    if (byUser) otherTabs?.postMessage('session');
    if (byUser && info) $('prompt').focus();
  } else {
    session.identity = info;
    showAccount(action !== 'join', code);
  }
  say(t('done'));
  refresh();
}
