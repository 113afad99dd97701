import { phrase, t } from '../language.js';
import { pagedList } from '../paged-list.js';

export function devicesView(me, panel) {
  const describe = (session) => ({
    title: session.device,
    subtitle: `${session.user} · ${t('validUntil')} ${session.expires} UTC · ${t('jobs')}: ${session.jobs}`,
    badge: session.id === me.sid && phrase('small', 'sessionMarker', { class: 'badge good' }),
    buttons: [
      // Revoking the calling session would leave the page without an answer; signing out ends it cleanly.
      session.id === me.sid
        ? panel.action('revoke', { action: 'logout' })
        : panel.action('revoke', { action: 'revoke', target: session.id }),
    ],
  });
  return [pagedList(me.sessions, describe, 'sessions')];
}
