// Who is signed in. Each view resets itself when that changes, and drops the answers that were still on their way.
import { say, sayFailure, t } from '/identity.js';

export const session = {
  /** The hub's account information; null while signed out. */
  identity: null,
  generation: 0,
};

const listeners = [];

export const onSession = (listener) => listeners.push(listener);

export function switchSession(identity) {
  session.generation++;
  session.identity = identity;
  for (const listener of listeners) listener(identity);
}

/** Gives a test of whether the session is still the one of this moment. */
export function watchSession() {
  const { generation } = session;
  return () => generation === session.generation;
}

/** Shows a failure. `quiet` is for a visitor who never had a session, and so needs no warning that it ended. */
export function showFailure(error, quiet = false) {
  if (error.cause !== 'expired') return sayFailure(error);
  switchSession(null);
  say(t(quiet ? 'signIn' : 'expired'), !quiet);
}
