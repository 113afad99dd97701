import { $, avatar, el, make, redraw } from './dom.js';
import { button, form, iconButton } from './forms.js';
import { t } from './language.js';
import { forgetPages, pagedList } from './paged-list.js';
import { isAdmin, roleKey } from './roles.js';
import { activityView } from './views/activity.js';
import { devicesView } from './views/devices.js';
import { profileView } from './views/profile.js';
import { roomsView } from './views/rooms.js';
import { signInView } from './views/sign-in.js';
import { usersView } from './views/users.js';

const views = {
  myRooms: roomsView,
  profile: profileView,
  devices: devicesView,
  manageUsers: usersView,
  activity: activityView,
};

/**
 * The account panel, drawn into `identityBody`. The page sends the commands: `accountAction(button, command, server)`
 * reports the outcome and calls `renderIdentity` after a success.
 */
export function createIdentity({ accountAction, getIdentity, getSetup, setSetup, getServer, portal = false }) {
  let view = 'myRooms';
  let opened = null;
  let inviteCode = '';

  /** What a view draws with. */
  const panel = {
    /** A button that sends one command. */
    action: (key, command, attributes) => button(key, (pressed) => accountAction(pressed, command), attributes),

    /** A form whose values complete a command. */
    form: (command, options, ...fields) =>
      form({ ...options, submit: (values, pressed) => accountAction(pressed, { ...command, ...values }) }, ...fields),

    /** A button that opens or closes the details of one record below its list. */
    opener: (key, id) => button(key, () => toggle(id), { id: `open-${id}`, 'aria-expanded': String(opened === id) }),

    isOpen: (id) => opened === id,
    inviteCode: () => inviteCode,
    accountAction,
  };

  function toggle(id) {
    opened = opened === id ? null : id;
    inviteCode = '';
    renderIdentity();
    $('identityBody').querySelector('.details :is(input, select)')?.focus();
  }

  function choose(name) {
    view = name;
    opened = null;
    inviteCode = '';
    renderIdentity();
  }

  function overview(me) {
    const offered = Object.keys(views).filter((name) => name !== 'manageUsers' || isAdmin(me));
    if (!offered.includes(view)) view = 'myRooms';
    const tab = (name) =>
      button(name, () => choose(name), { id: `view-${name}`, 'aria-pressed': String(name === view) });
    return [
      el(
        'div',
        { class: 'person' },
        avatar(me.username, me.avatar),
        el('div', { class: 'caption' }, make('b', me.name), make('span', summary(me))),
        iconButton('refresh', 'recheck', (pressed) => accountAction(pressed, { action: 'info' }), { id: 'recheck' }),
        panel.action('logout', { action: 'logout' }, { id: 'logout' }),
      ),
      el('div', { class: 'views', role: 'group', 'aria-label': t('accountArea') }, offered.map(tab)),
      ...views[view](me, panel),
    ];
  }

  function renderIdentity(code) {
    if (code) inviteCode = code;
    const me = getIdentity();
    const switchForm = (setup) => {
      setSetup(setup);
      renderIdentity();
    };
    const content = me
      ? overview(me)
      : signInView({ portal, setup: portal && getSetup(), switchForm, getServer, accountAction });
    redraw($('identityBody'), content);
    if (code) $('inviteCode')?.select();
  }

  function resetView() {
    view = 'myRooms';
    opened = null;
    inviteCode = '';
    forgetPages();
    $('identityBody').replaceChildren();
  }

  return { renderIdentity, resetView, accountList: pagedList };
}

const summary = (me) => [me.name !== me.username && me.username, t(roleKey(me.role))].filter(Boolean).join(' · ');
