import { button, field, fold, form, input, newPassword, usernameField } from '../forms.js';
import { phrase, t } from '../language.js';

/** The sign-in form, or on the portal the form that creates a new hub's first user. */
export function signInView({ portal, setup, switchForm, getServer, accountAction }) {
  const action = setup ? 'setup' : 'login';
  const defaultDevice = t(portal ? 'webDevice' : 'thisPC');
  const submit = ({ server, device, ...credentials }, pressed) =>
    accountAction(pressed, { action, ...credentials, device: device.trim() || defaultDevice }, server?.trim());

  const user = usernameField(input('username', { id: 'accountUser', required: true, autocomplete: 'username' }));
  const password = setup
    ? newPassword()
    : input('password', { type: 'password', required: true, autocomplete: 'current-password' });
  const server =
    !portal && input('server', { value: localStorage.accountDirectory || getServer(), spellcheck: 'false' });

  return [
    phrase('p', setup ? 'firstUserIntro' : portal ? 'signInIntro' : 'signInOptional', { class: 'hint' }),
    form(
      { id: action, caption: setup ? 'createFirstUser' : 'signIn', submit, primary: portal },
      field('user', user),
      field(setup ? 'strongPassword' : 'password', password),
      setup && field('setupCode', input('code', { type: 'password', required: true })),
      fold(
        'signInAdvanced',
        'advanced',
        server && field('hubAddress', server),
        field('device', input('device', { maxlength: 64, placeholder: defaultDevice })),
      ),
    ),
    portal &&
      button(setup ? 'backToSignIn' : 'firstUser', () => switchForm(!setup), { id: 'switchForm', class: 'link' }),
  ];
}
