import { el } from './dom.js';
import { phrase, t } from './language.js';

/** A button captioned by a message. Its listener is given the button. */
export function button(key, act, attributes = {}) {
  return phrase('button', key, { type: 'button', ...attributes, onclick: (event) => act(event.currentTarget) });
}

/** A button that shows only its icon; the message is its accessible name and its tooltip. */
export function iconButton(icon, key, act, attributes = {}) {
  return button(key, act, { ...attributes, class: 'quiet icon', 'data-icon': icon, 'data-title': key, title: t(key) });
}

/** A control under its caption. */
export const field = (key, control) => el('label', {}, phrase('span', key), control);

export const input = (name, attributes = {}) => el('input', { name, autocomplete: 'off', ...attributes });

/** A list of `[message key, value]` choices. */
export function choice(name, choices, selected) {
  const options = choices.map(([key, value]) => phrase('option', key, { value, selected: value === selected }));
  return el('select', { name }, options);
}

export function usernameField(control) {
  control.dataset.placeholder = 'usernameForm';
  control.placeholder = t('usernameForm');
  control.maxLength = 79;
  control.autocapitalize = 'none';
  control.spellcheck = false;
  return control;
}

export function newPassword(name = 'password') {
  return input(name, { type: 'password', required: true, minlength: 15, autocomplete: 'new-password' });
}

/** A block that starts folded. */
export function fold(id, key, ...content) {
  return el('details', { id, class: 'fold' }, phrase('summary', key), content);
}

/**
 * A form that hands its values and its submit button to `submit`. Controls without an id get one made from the
 * form's, by which a redraw finds them again.
 */
export function form({ id, caption, submit, primary = true }, ...fields) {
  const send = phrase('button', caption, { id: `${id}-submit`, class: primary && 'primary' });
  const node = el('form', { id, class: 'accountForm' }, fields, send);
  for (const control of node.elements) control.id ||= `${id}-${control.name}`;

  node.addEventListener('submit', async (event) => {
    event.preventDefault();
    const values = Object.fromEntries(new FormData(node));
    for (const name of ['room', 'target']) if (name in values) values[name] = Number(values[name]);
    node.setAttribute('aria-busy', 'true');
    try {
      await submit(values, send);
    } finally {
      node.removeAttribute('aria-busy');
    }
  });
  return node;
}
