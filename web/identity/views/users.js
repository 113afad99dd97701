import { avatar, el, make } from '../dom.js';
import { choice, field, fold, input, newPassword, usernameField } from '../forms.js';
import { phrase, t } from '../language.js';
import { pagedList } from '../paged-list.js';
import { managedRoles, roleChoices, roleKey } from '../roles.js';

export function usersView(me, panel) {
  const roles = managedRoles(me);
  const opened = me.users.find((user) => panel.isOpen(user.id));
  const describe = (user) => ({
    picture: avatar(user.username),
    title: user.username,
    subtitle: `${t(roleKey(user.role))} · ${t(user.enabled ? 'enabled' : 'disabled')}`,
    buttons: [user.id !== me.uid && roles.includes(user.role) && panel.opener('manage', user.id)],
  });
  return [
    pagedList(me.users, describe, 'users'),
    opened && manage(opened, roles, panel),
    fold(
      'newUser',
      'createUser',
      panel.form(
        { action: 'createUser' },
        { id: 'createUser', caption: 'createUser' },
        field('user', usernameField(input('username', { required: true }))),
        field('strongPassword', newPassword()),
        field('accessRole', choice('role', roleChoices(roles))),
      ),
    ),
  ];
}

function manage({ id: target, username, role, enabled }, roles, panel) {
  const form = (action, control) =>
    panel.form({ action, target }, { id: `${action}-${target}`, caption: action, primary: false }, control);
  const toggle = enabled ? 'disable' : 'enable';
  return el(
    'div',
    { class: 'details' },
    make('h3', username),
    phrase('p', 'manageHint', { class: 'hint' }),
    form('setRole', field('accessRole', choice('role', roleChoices(roles), role))),
    form('reset', field('strongPassword', newPassword())),
    panel.action(toggle, { action: toggle, target }, { id: 'toggleUser', class: enabled && 'danger' }),
  );
}
