import { catalog, t } from '../language.js';
import { pagedList } from '../paged-list.js';

export function activityView(me) {
  const describe = ({ event, actor, target, at }) => ({
    title: Object.hasOwn(catalog.messages, `event_${event}`) ? t(`event_${event}`) : event,
    subtitle: `${target ? `${actor} → ${target}` : actor} · ${at} UTC`,
  });
  return [pagedList(me.audit, describe, 'audit')];
}
