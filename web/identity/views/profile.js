import { field, fold, form, input, newPassword } from '../forms.js';
import { t } from '../language.js';
import { say } from '../status.js';

export function profileView(me, panel) {
  const changePassword = ({ old, password, confirmation }, pressed) =>
    password === confirmation
      ? panel.accountAction(pressed, { action: 'changePassword', old, password })
      : say(t('mismatch'), true);

  return [
    panel.form(
      { action: 'profile' },
      { id: 'editProfile', caption: 'save' },
      field('displayName', input('name', { value: me.name, required: true, maxlength: 80 })),
      field('email', input('email', { type: 'email', value: me.email, maxlength: 254, autocomplete: 'email' })),
      field('avatar', input('avatar', { value: me.avatar, maxlength: 12 })),
    ),
    fold(
      'newPassword',
      'changePassword',
      form(
        { id: 'changePassword', caption: 'changePassword', submit: changePassword },
        field('oldPassword', input('old', { type: 'password', required: true, autocomplete: 'current-password' })),
        field('strongPassword', newPassword()),
        field('confirmPw', newPassword('confirmation')),
      ),
    ),
  ];
}
