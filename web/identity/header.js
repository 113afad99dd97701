// What every page has around its content: the language and theme lists, the guide button and the help dialog.
import { $, option } from './dom.js';
import { button } from './forms.js';
import { catalog, language, setLanguage, t, translatePage } from './language.js';
import { keepingStatus } from './status.js';

const languageListeners = [];

/** Registers a redraw for texts that `translatePage` cannot reach, such as labels joined from several messages. */
export const onLanguage = (listener) => languageListeners.push(listener);

export function startHeader() {
  startLanguage();
  startTheme();
  const guide = button('manualButton', () => open(`/manual?lang=${language()}`, '_blank', 'noopener'), {
    id: 'guide',
    class: 'quiet',
    'data-icon': 'book',
  });
  document.querySelector('header nav').append(guide);
  for (const info of document.querySelectorAll('[data-help]')) info.addEventListener('click', () => showHelp(info));
  translatePage();
}

function startLanguage() {
  const list = $('lang');
  list.append(...Object.entries(catalog.languages).map(([code, name]) => option(name, code)));
  setLanguage(localStorage.lang);
  list.value = language();
  list.addEventListener('change', () => {
    keepingStatus(() => setLanguage(list.value));
    localStorage.lang = language();
    translatePage();
    for (const listener of languageListeners) listener();
  });
}

// The page's head has already applied the stored theme, before the first paint.
function startTheme() {
  const list = $('theme');
  list.value = document.documentElement.dataset.theme;
  list.addEventListener('change', () => {
    localStorage.theme = document.documentElement.dataset.theme = list.value;
  });
}

function showHelp(info) {
  $('helpTitle').textContent = t(info.dataset.aria);
  $('help').querySelector('p').textContent = t(info.dataset.help);
  $('help').showModal();
}
