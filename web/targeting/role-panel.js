import { $, button, el, phrase, say, t } from '/identity.js';
import { joinLabels, originLabel } from './agents.js';
import { assignAgents, proposeSteps } from './role-dialogue.js';
import { stepEditor } from './step-editor.js';

/** The editor of a role dialogue, placed in front of `before`. While it is open, a prompt is the dialogue's goal. */
export function rolePanel(before, onChange) {
  const editor = stepEditor({ fewestSteps: 2, taskLength: 500 });
  let agents = [];
  let currentScope;

  function propose() {
    const goal = $('prompt').value.trim();
    if (!goal) {
      $('prompt').focus();
      return say(t('missingGoal'), true);
    }
    editor.setSteps(proposeSteps(goal));
    say(t('manualOverride'));
  }

  const noAgents = phrase('p', 'noShared', { class: 'notice' });
  const controls = el(
    'fieldset',
    {},
    phrase('p', 'roleHint', { class: 'hint' }),
    noAgents,
    editor.list,
    el(
      'div',
      { class: 'row' },
      editor.add,
      button('propose', propose, { id: 'propose', class: 'quiet', 'data-icon': 'spark' }),
    ),
  );
  const panel = el(
    'details',
    { id: 'roles', name: 'editor', class: 'panel', ontoggle: onChange },
    phrase('summary', 'roleDialog'),
    controls,
  );
  before.before(panel);
  editor.setSteps(proposeSteps(''));

  return {
    panel,
    plan: () => assignAgents(editor.steps(), agents),

    /** `scope` names the session and room: agents chosen in another one are forgotten. */
    update(nodes, busy, scope) {
      agents = nodes.map(({ info }) => info);
      controls.disabled = busy;
      noAgents.hidden = nodes.length > 0;
      const named = nodes.map((node) => [joinLabels(node.info.model, originLabel(node)), node.info.instance]);
      editor.setAgents([[t('automatic'), ''], ...named]);
      if (scope !== currentScope) editor.forgetAgents();
      currentScope = scope;
    },
  };
}
