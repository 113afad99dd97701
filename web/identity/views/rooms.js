import { el, make } from '../dom.js';
import { choice, field, fold, input, newPassword, usernameField } from '../forms.js';
import { phrase, t } from '../language.js';
import { pagedList } from '../paged-list.js';
import { managesMembers, roleChoices, roleKey } from '../roles.js';

const roomKinds = ['private', 'invite', 'protected', 'public'];

export function roomsView(me, panel) {
  const opened = me.rooms.find((room) => panel.isOpen(room.id));
  return [
    pagedList(me.rooms, (room) => describe(room, me, panel), 'rooms'),
    opened && managesMembers(opened) && members(opened, me, panel),
    opened?.kind === 'protected' && opened.id !== me.room && unlock(opened, panel),
    me.role !== 'guest' && fold('newRoom', 'createRoom', createRoom(panel)),
    fold('useInvitation', 'redeem', redeem(panel)),
  ];
}

function describe(room, me, panel) {
  const current = room.id === me.room;
  const join =
    room.kind === 'protected'
      ? panel.opener('join', room.id)
      : panel.action('join', { action: 'join', room: room.id }, { id: `join-${room.id}` });
  return {
    title: room.name,
    subtitle: `${t(`kind_${room.kind}`)} · ${t(roleKey(room.role))}`,
    badge: current && phrase('small', 'currentRoom', { class: 'badge good' }),
    buttons: [managesMembers(room) && panel.opener('manage', room.id), !current && join],
  };
}

function unlock(room, panel) {
  const password = field('roomPassword', input('password', { type: 'password', required: true }));
  const form = panel.form({ action: 'join', room: room.id }, { id: `unlock-${room.id}`, caption: 'join' }, password);
  return el('div', { class: 'details' }, make('h3', room.name), form);
}

function members(room, me, panel) {
  const roles = room.role === 'owner' ? ['user', 'guest', 'moderator'] : ['user', 'guest'];
  const listed = me.members.filter((member) => member.room === room.id);
  const describeMember = ({ username, role }) => ({
    title: username,
    subtitle: t(roleKey(role)),
    buttons: [
      roles.includes(role) && panel.action('removeMember', { action: 'removeMember', room: room.id, username }),
    ],
  });
  return el(
    'div',
    { class: 'details' },
    make('h3', room.name),
    listed.length > 0 ? pagedList(listed, describeMember, 'members') : phrase('p', 'noMembers', { class: 'hint' }),
    panel.form(
      { action: 'grant', room: room.id },
      { id: `grant-${room.id}`, caption: 'grant' },
      field('user', usernameField(input('username', { required: true }))),
      field('accessRole', choice('role', roleChoices(roles))),
    ),
    room.kind === 'invite' && invitation(room, panel),
  );
}

function invitation(room, panel) {
  const code = panel.inviteCode();
  return [
    phrase('h4', 'invite'),
    code && field('inviteCode', input('code', { id: 'inviteCode', value: code, readonly: true })),
    phrase('p', 'inviteHint', { class: 'hint' }),
    panel.action('makeInvite', { action: 'invite', room: room.id }, { id: 'makeInvite' }),
  ];
}

function createRoom(panel) {
  const kind = choice(
    'kind',
    roomKinds.map((name) => [`kind_${name}`, name]),
  );
  const password = newPassword();
  const passwordField = field('strongPassword', password);
  const showPassword = () => (passwordField.hidden = password.disabled = kind.value !== 'protected');
  kind.addEventListener('change', showPassword);
  // After the redraw, which may bring back a kind chosen earlier.
  queueMicrotask(showPassword);
  return panel.form(
    { action: 'createRoom' },
    { id: 'createRoom', caption: 'createRoom' },
    field('name', input('name', { required: true, maxlength: 80 })),
    field('roomType', kind),
    passwordField,
  );
}

function redeem(panel) {
  const code = input('code', { required: true, spellcheck: 'false' });
  // A pasted code often brings a blank along, and the hub compares it exactly.
  code.addEventListener('input', () => (code.value = code.value.trim()));
  return panel.form({ action: 'redeem' }, { id: 'redeem', caption: 'redeem' }, field('inviteCode', code));
}
