import {
  button,
  el,
  field,
  make,
  onLanguage,
  phrase,
  redraw,
  say,
  sayFailure,
  setOptions,
  t,
  whileBusy,
} from '/identity.js';
import { profileLabel } from './agents.js';
import { teamEditor } from './team-editor.js';

/**
 * The panel of the room's team sets, placed after the role panel. `display(name, question, replies)` shows a run.
 * Gives the function that keeps it in step with the identity and the node list.
 */
export function teamPanel(roles, rpc, display) {
  let scope = '';
  let room = null;
  let nodes = [];
  let listing = { admin: false, sets: [] };

  const chosen = () => listing.sets.find((set) => String(set.id) === chooser.value);
  const chooser = el('select', {
    id: 'teamSet',
    'data-aria': 'chooseSet',
    'aria-label': t('chooseSet'),
    onchange: draw,
  });
  const edit = button('edit', () => editor.open(chosen(), nodes), { class: 'quiet' });
  const remove = button('deleteSet', deleteSet, { class: 'quiet danger' });
  const create = button('newSet', () => editor.open(null, nodes), {
    id: 'newSet',
    class: 'quiet',
    'data-icon': 'plus',
  });
  const empty = el('p', { class: 'hint' });
  const steps = el('ol', { class: 'steps saved', tabindex: -1 });
  const question = el('input', { id: 'setQuestion', required: true, autocomplete: 'off' });
  const ask = phrase('button', 'askSet', { id: 'askSet', class: 'primary' });
  const runForm = el('form', { class: 'row run', onsubmit: run }, field('setQuestion', question), ask);
  const body = el(
    'div',
    { tabindex: -1 },
    empty,
    el('div', { class: 'row' }, chooser, edit, remove, create),
    steps,
    runForm,
  );
  const panel = el(
    'details',
    { id: 'teams', name: 'editor', class: 'panel', hidden: true, ontoggle: list },
    phrase('summary', 'teamSets'),
    body,
  );
  roles.panel.after(panel);

  const editor = teamEditor(roles, async (set) => {
    if (!(await change({ action: 'saveSet', ...set }))) return;
    chooser.value = listing.sets.find(({ name }) => name === set.name)?.id;
    draw();
    say(t('saved'));
  });

  /** Sends a command in the current room. Gives null when the session or the room changed meanwhile. */
  async function send(command) {
    const asked = scope;
    const answer = await rpc({ ...command, room });
    return asked === scope ? answer : null;
  }

  async function change(command) {
    const answer = await send(command);
    if (answer) listing = answer;
    draw();
    return answer !== null;
  }

  function list() {
    if (panel.open && !panel.hidden) change({ action: 'listSets' }).catch(sayFailure);
  }

  function deleteSet(pressed) {
    if (!confirm(t('confirmSetDelete'))) return;
    whileBusy(pressed, () => change({ action: 'deleteSet', target: chosen().id })).then(
      () => say(t('done')),
      sayFailure,
    );
  }

  async function replaceMember(set, index, agents) {
    try {
      await change({ action: 'replaceMember', target: set.id, index, name: agents.value });
      say(t('saved'));
    } catch (error) {
      agents.value = set.steps[index].name;
      sayFailure(error);
    }
  }

  async function run(event) {
    event.preventDefault();
    const set = chosen();
    const goal = question.value.trim();
    if (!goal) return say(t('missingGoal'), true);
    say(t('working'));
    runForm.setAttribute('aria-busy', 'true');
    try {
      const answer = await whileBusy(ask, () => send({ action: 'runSet', target: set.id, name: goal }));
      if (!answer) return;
      question.value = '';
      await display(set.name, goal, answer.replies);
      say(t('done'));
    } catch (error) {
      sayFailure(error);
    } finally {
      runForm.removeAttribute('aria-busy');
    }
  }

  function stepRow(set, { name, role, task }, index) {
    if (set.access === 'USR')
      return el('li', {}, make('b', profileLabel(role)), make('span', name), make('span', task));
    const agents = el(
      'select',
      { 'aria-label': t('replaceAgent'), onchange: () => replaceMember(set, index, agents) },
      set.allowed.map((allowed) => el('option', { value: allowed, selected: allowed === name }, allowed)),
    );
    return el('li', {}, make('b', profileLabel(role)), agents, make('span', task));
  }

  function draw() {
    setOptions(
      chooser,
      listing.sets.map((set) => [set.name, String(set.id)]),
    );
    const set = chosen();
    empty.textContent = t(listing.admin ? 'noSetsAdmin' : 'noSets');
    empty.hidden = Boolean(set);
    chooser.hidden = steps.hidden = runForm.hidden = !set;
    edit.hidden = remove.hidden = !set || !listing.admin;
    create.hidden = !listing.admin;
    redraw(
      steps,
      set?.steps.map((step, index) => stepRow(set, step, index)),
    );
  }

  onLanguage(draw);

  return (identity, currentNodes = []) => {
    nodes = currentNodes;
    const privilege = identity?.rooms.find(({ id }) => id === identity.room)?.role;
    panel.hidden = !privilege || privilege === 'guest';
    const currentScope = identity ? `${identity.sid}-${identity.room}` : '';
    if (currentScope === scope) return;

    scope = currentScope;
    room = identity?.room;
    listing = { admin: false, sets: [] };
    question.value = '';
    editor.close();
    draw();
    list();
  };
}
