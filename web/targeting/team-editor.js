import {
  button,
  el,
  failure,
  field,
  iconButton,
  make,
  phrase,
  t,
  translatePage,
  usernameField,
  whileBusy,
} from '/identity.js';
import { proposeSteps } from './role-dialogue.js';
import { stepEditor } from './step-editor.js';

/** The dialog in which a set is written. `save(set)` sends it, and fails with what the dialog should show. */
export function teamEditor(roles, save) {
  let target = 0;

  const editor = stepEditor({ fewestSteps: 1, taskLength: 8192 });
  const title = el('h2', { id: 'teamTitle' });
  const name = el('input', { id: 'setName', required: true, maxlength: 80, autocomplete: 'off' });
  const approved = el('div', { class: 'row', onchange: offerApproved });
  const grants = el('ul', { class: 'grants' });
  const addGrant = button('addUser', () => appendGrant({ access: 'USR' }).focus(), {
    class: 'quiet',
    'data-icon': 'plus',
  });
  const copyPlan = button('replacePlan', () => attempt(usePlan), { class: 'quiet', 'data-icon': 'spark' });
  const problem = el('p', { class: 'problem', role: 'alert' });
  const submit = phrase('button', 'save', { class: 'primary' });

  const group = (key, ...content) => el('fieldset', {}, phrase('legend', key), content);
  const form = el(
    'form',
    { onsubmit: store },
    title,
    field('setName', name),
    group('allowedAgents', approved),
    group('planSource', editor.list, el('div', { class: 'row' }, editor.add, copyPlan)),
    group('setAccess', phrase('p', 'setRights', { class: 'hint' }), grants, addGrant),
    problem,
    el(
      'div',
      { class: 'row end' },
      button('cancel', () => dialog.close()),
      submit,
    ),
  );
  const dialog = el('dialog', { id: 'teamEditor', class: 'wide', 'aria-labelledby': 'teamTitle' }, form);
  document.body.append(dialog);

  const approvedNames = () => [...approved.querySelectorAll(':checked')].map((box) => box.value);

  function offerApproved() {
    editor.setAgents(approvedNames().map((agent) => [agent, agent]));
  }

  function usePlan() {
    const steps = roles.plan().map(({ role, agent, task }) => ({ role, agent: agent.name, task }));
    for (const box of approved.querySelectorAll('input'))
      box.checked ||= steps.some(({ agent }) => agent === box.value);
    offerApproved();
    editor.setSteps(steps);
  }

  function appendGrant({ username = '', access }) {
    const user = usernameField(
      el('input', { value: username, required: true, 'data-aria': 'user', autocomplete: 'off' }),
    );
    const levels = ['USR', 'PWR'].map((value) =>
      phrase('option', `access_${value}`, { value, selected: value === access }),
    );
    const remove = iconButton('close', 'remove', () => {
      row.remove();
      addGrant.focus();
    });
    const row = el('li', {}, user, el('select', { 'data-aria': 'accessRole' }, levels), remove);
    grants.append(row);
    translatePage();
    return user;
  }

  async function attempt(work) {
    problem.textContent = '';
    try {
      await work();
    } catch (error) {
      problem.textContent = error.message;
    }
  }

  function store(event) {
    event.preventDefault();
    attempt(async () => {
      const allowed = approvedNames();
      const steps = editor.steps().map(({ role, agent, task }) => ({ name: agent, role, task }));
      if (steps.some((step) => !allowed.includes(step.name))) throw failure('unapprovedAgent');
      if (steps.some((step) => !step.task.trim())) throw failure('missingTask');
      const permissions = [...grants.children].map((row) => ({
        username: row.querySelector('input').value.trim().toLowerCase(),
        access: row.querySelector('select').value,
      }));
      await whileBusy(submit, () => save({ target, name: name.value.trim(), steps, allowed, permissions }));
      dialog.close();
    });
  }

  /** Opens a set, or without one a new set that shares the usual steps out among the agents online. */
  function open(set, nodes) {
    const online = nodes.map(({ info }) => info.name);
    const known = [...new Set([...online, ...(set?.allowed ?? [])])].sort();
    const box = (agent) =>
      el('input', { type: 'checkbox', value: agent, checked: !set || set.allowed.includes(agent) });
    const boxes = known.map((agent) => el('label', { class: 'check' }, box(agent), make('span', agent)));

    target = set?.id ?? 0;
    title.textContent = t(set ? 'editSet' : 'newSet');
    name.value = set?.name ?? '';
    problem.textContent = '';
    approved.replaceChildren(...(known.length > 0 ? boxes : [phrase('p', 'noAgents', { class: 'hint' })]));
    offerApproved();
    editor.setSteps(
      set?.steps.map(({ name: agent, role, task }) => ({ role, agent, task })) ??
        proposeSteps('').map((step, index) => ({ ...step, agent: online[index % online.length] })),
    );
    grants.replaceChildren();
    set?.permissions.forEach(appendGrant);
    dialog.showModal();
  }

  return { open, close: () => dialog.close() };
}
