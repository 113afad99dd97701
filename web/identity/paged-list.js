import { el, make, redraw } from './dom.js';
import { iconButton } from './forms.js';
import { phrase } from './language.js';

const pageSize = 4;

// The page that each named list shows, so that drawing it again leaves the reader where they were.
const shownPages = new Map();

export const forgetPages = () => shownPages.clear();

/**
 * A list of four records a page. `describe` gives a record's `title`, `subtitle` and `buttons`, and may add a
 * `picture`, a `badge` and `marked`.
 */
export function pagedList(records, describe, name = 'list') {
  if (records.length === 0) return phrase('p', 'listEmpty', { class: 'hint' });
  const list = el('div', { class: 'pagedList', tabindex: -1 });
  const pages = Math.ceil(records.length / pageSize);

  function show(page) {
    shownPages.set(name, page);
    const turn = (key, to) =>
      iconButton(key, key, () => show(to), { id: `${name}-${key}`, disabled: to < 0 || to >= pages });
    const rows = records.slice(page * pageSize, (page + 1) * pageSize).map((record) => row(describe(record)));
    const pager = [turn('previous', page - 1), make('span', `${page + 1} / ${pages}`), turn('next', page + 1)];
    redraw(list, el('ul', {}, rows), pages > 1 && el('div', { class: 'pager' }, pager));
  }

  show(Math.min(shownPages.get(name) ?? 0, pages - 1));
  return list;
}

function row({ title, subtitle, buttons = [], picture, badge, marked }) {
  const actions = buttons.filter(Boolean);
  return el(
    'li',
    { class: marked && 'marked' },
    picture,
    el('div', { class: 'caption' }, el('div', {}, make('b', title), badge), make('span', subtitle)),
    actions.length > 0 && el('div', { class: 'actions' }, actions),
  );
}
