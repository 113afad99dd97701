import { el } from './dom.js';

export const catalog = await (await fetch('/languages.json')).json();

let current = 'en';

export const language = () => current;

export function setLanguage(code) {
  current = Object.hasOwn(catalog.languages, code) ? code : 'en';
}

/** The text of a message key. Anything else, such as a server's own sentence, comes back as it is. */
export function t(key) {
  if (!Object.hasOwn(catalog.messages, key)) return key;
  return catalog.messages[key][current] ?? catalog.messages[key].en;
}

/** An error that keeps its code as `cause` and reads in the user's language. */
export const failure = (code) => new Error(t(code), { cause: code });

/** An element that shows a message and follows a change of language. */
export const phrase = (tag, key, attributes = {}) => el(tag, { ...attributes, 'data-t': key }, t(key));

export function translatePage() {
  document.documentElement.lang = current;
  for (const node of document.querySelectorAll('[data-t]')) node.textContent = t(node.dataset.t);
  for (const node of document.querySelectorAll('[data-aria]')) node.setAttribute('aria-label', t(node.dataset.aria));
  for (const node of document.querySelectorAll('[data-title]')) node.title = t(node.dataset.title);
  for (const node of document.querySelectorAll('[data-placeholder]')) node.placeholder = t(node.dataset.placeholder);
}
