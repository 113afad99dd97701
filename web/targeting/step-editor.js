import { button, el, iconButton, onLanguage, phrase, setOptions, t } from '/identity.js';
import { profiles } from './agents.js';

const mostSteps = 6;

const labelled = (tag, key, attributes, ...children) =>
  el(tag, { ...attributes, 'data-aria': key, 'aria-label': t(key) }, ...children);

/**
 * An editable list of steps, each a profile, an agent and a task. A step is given as `{role, agent, task}`, or with
 * a `taskKey` whose text follows the language until the user edits it.
 */
export function stepEditor({ fewestSteps, taskLength }) {
  const list = el('ol', { class: 'steps' });
  const add = button('addTurn', () => append({ role: 'General' }).task.focus(), {
    class: 'quiet',
    'data-icon': 'plus',
  });
  let rows = [];
  let agentChoices = [];

  // An agent that has left stays selected, so that the step fails openly instead of going to someone else.
  function offerAgents(select, wanted) {
    const gone = wanted && !agentChoices.some(([, value]) => value === wanted);
    setOptions(select, gone ? [...agentChoices, [t('offline'), wanted]] : agentChoices);
    if (wanted) select.value = wanted;
  }

  function updateButtons() {
    add.disabled = rows.length >= mostSteps;
    for (const row of rows) row.remove.disabled = rows.length <= fewestSteps;
  }

  function append({ role, agent, task = '', taskKey }) {
    const roles = profiles.map((value) => phrase('option', value.toLowerCase(), { value, selected: value === role }));
    const row = {
      taskKey,
      role: labelled('select', 'profile', {}, roles),
      agent: labelled('select', 'agent'),
      task: labelled('input', 'task', {
        value: taskKey ? t(taskKey) : task,
        maxlength: taskLength,
        placeholder: t('taskHint'),
        'data-placeholder': 'taskHint',
        oninput: () => (row.taskKey = undefined),
      }),
      remove: iconButton('close', 'remove', () => {
        rows = rows.filter((other) => other !== row);
        item.remove();
        updateButtons();
        add.focus();
      }),
    };
    const item = el('li', {}, row.role, row.agent, row.task, row.remove);
    offerAgents(row.agent, agent);
    rows.push(row);
    list.append(item);
    updateButtons();
    return row;
  }

  onLanguage(() => {
    for (const row of rows) if (row.taskKey) row.task.value = t(row.taskKey);
  });

  return {
    list,
    add,
    steps: () => rows.map((row) => ({ role: row.role.value, agent: row.agent.value, task: row.task.value })),
    setSteps(steps) {
      rows = [];
      list.replaceChildren();
      steps.forEach(append);
    },
    setAgents(choices) {
      agentChoices = choices;
      for (const row of rows) offerAgents(row.agent, row.agent.value);
    },
    forgetAgents() {
      for (const row of rows) {
        setOptions(row.agent, agentChoices);
        row.agent.selectedIndex = 0;
      }
    },
  };
}
