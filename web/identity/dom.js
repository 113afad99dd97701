// Nothing here parses markup: every text becomes a text node, whoever wrote it.

export const $ = (id) => document.getElementById(id);

export const option = (text, value) => new Option(text, value);

export const make = (tag, text = '') => el(tag, {}, text);

/** A new element. Attributes named `on…` are listeners; false and absent attributes and children are left out. */
export function el(tag, attributes = {}, ...children) {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (name.startsWith('on')) node.addEventListener(name.slice(2), value);
    else if (value !== false && value != null) node.setAttribute(name, value === true ? '' : value);
  }
  node.append(...children.flat().filter(Boolean));
  return node;
}

/** A round badge whose colour follows from the name, so that a speaker looks the same everywhere. */
export function avatar(name, symbol = '') {
  const characters = [...name];
  const hue = characters.reduce((sum, character) => (sum * 31 + character.codePointAt(0)) % 360, 7);
  const initial = name.match(/[\p{L}\p{N}]/u)?.[0].toUpperCase() ?? '·';
  const badge = el('span', { class: 'avatar', 'aria-hidden': 'true', 'data-symbol': symbol || initial });
  badge.style.setProperty('--hue', hue);
  return badge;
}

/** Gives a list the `[text, value]` choices. It keeps its selection, and is not touched when they are unchanged. */
export function setOptions(select, choices) {
  const current = [...select.options].map((choice) => [choice.textContent, choice.value]);
  if (JSON.stringify(current) === JSON.stringify(choices)) return;
  const selected = select.value;
  select.replaceChildren(...choices.map(([text, value]) => option(text, value)));
  if (choices.some(([, value]) => value === selected)) select.value = selected;
}

/** Replaces a container's content. Elements that come back under the same id keep their input, state and focus. */
export function redraw(container, ...children) {
  const focused = container.contains(document.activeElement) ? document.activeElement : null;
  const caret = [focused?.selectionStart, focused?.selectionEnd];
  const before = [...container.querySelectorAll(':is(input, select, details)[id]:not([readonly])')];
  container.replaceChildren(...children.flat().filter(Boolean));

  for (const old of before) {
    const fresh = $(old.id);
    // A form on its way to the server comes back as new.
    if (!fresh || old.closest('form[aria-busy]')) continue;
    if (old.matches('details')) fresh.open = old.open;
    else fresh.value = old.value;
  }
  if (focused && focused !== document.activeElement) {
    const successor = refocus(focused, container);
    if (caret[0] != null) successor.setSelectionRange?.(...caret);
  }
}

/** Disables a button for the length of some work, without losing the keyboard's place on the page. */
export async function whileBusy(button, work) {
  if (!button) return work();
  const hadFocus = document.activeElement === button;
  const region = button.closest("[tabindex='-1']");
  button.disabled = true;
  try {
    return await work();
  } finally {
    button.disabled = false;
    if (hadFocus && document.activeElement === document.body) refocus(button, region);
  }
}

function refocus(old, fallback) {
  const same = old.isConnected ? old : $(old.id);
  const successor = same && !same.disabled ? same : fallback;
  successor?.focus({ preventScroll: true });
  return successor;
}
