import { $, failure, iconButton } from '/identity.js';

// On an Italian keyboard "@" shares a key with "ò", so a missed AltGr still addresses.
export const isAddressed = (input) => /^\s*[@òÒ]/.test(input.normalize('NFC'));

const endsName = (rest) => /^(?:$|[\s,:])/.test(rest);

function textAfterName(rest) {
  const text = rest.replace(/^[\s,:]+/, '');
  if (!text) throw failure('missingGoal');
  return text;
}

/**
 * Reads the address in front of a prompt: "@*" is everyone, "@name" one agent by its model or name.
 * `all` is where a prompt without an address goes.
 */
export function routePrompt(input, nodes, all = false) {
  if (!isAddressed(input)) return { direct: false, broadcast: all, text: input.trim() };
  const prompt = input.trim().normalize('NFC');
  if (prompt.startsWith('@*') && endsName(prompt.slice(2))) {
    return { direct: false, broadcast: true, text: textAfterName(prompt.slice(2)) };
  }

  const address = prompt.slice(1);
  const matches = nodes
    .flatMap(({ info }) => [info.model, info.name].map((name) => ({ agent: info, name: name.normalize('NFC') })))
    .filter(({ name }) => address.slice(0, name.length).toLowerCase() === name.toLowerCase())
    .filter(({ name }) => endsName(address.slice(name.length)));
  if (matches.length === 0) throw failure('unknownAgent');

  const length = Math.max(...matches.map(({ name }) => name.length));
  const [{ agent }, ...others] = matches.filter(({ name }) => name.length === length);
  if (others.some((other) => other.agent.instance !== agent.instance)) throw failure('ambiguousAgent');
  return { direct: true, broadcast: false, agent, text: textAfterName(address.slice(length)) };
}

/** Makes Enter send the prompt, and adds the button that starts an address. */
export function promptKeys(prompt) {
  prompt.addEventListener('keydown', (event) => {
    const modified = event.shiftKey || event.ctrlKey || event.altKey || event.metaKey;
    if (event.key !== 'Enter' || modified || event.isComposing) return;
    event.preventDefault();
    prompt.form.requestSubmit($('send'));
  });

  const address = () => {
    if (prompt.readOnly) return;
    const text = prompt.value.trimStart();
    prompt.value = isAddressed(text) ? text : `@${text && ` ${text}`}`;
    prompt.focus();
    prompt.setSelectionRange(1, 1);
    prompt.dispatchEvent(new Event('input'));
  };
  $('send').before(iconButton('at', 'addressAgent', address, { id: 'address' }));
}
