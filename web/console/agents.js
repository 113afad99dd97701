// The list of agents, with what can be done to this console's own.
import {
  $,
  avatar,
  button,
  iconButton,
  language,
  pagedList,
  phrase,
  redraw,
  say,
  sayFailure,
  t,
  whileBusy,
} from '/identity.js';
import { engineLabel, isFree, joinLabels, originLabel, profileLabel } from '/targeting.js';
import { call } from './api.js';
import { openLaunch } from './launch.js';
import { agents, onChange, readStatus, state } from './state.js';
import { userMessage } from './turns.js';

let drawn = '';

export const startAgents = () => onChange(draw);

function draw() {
  const listed = agents();
  const content = JSON.stringify([listed, state.pending, state.status.online, state.loaded, language()]);
  if (content === drawn) return;
  drawn = content;
  $('addHint').hidden = !state.loaded || listed.length > 0;
  redraw($('agents'), listed.length > 0 && pagedList(listed, describe, 'agents'));
}

function describe(node) {
  const { info, local } = node;
  const waiting = state.pending.includes(info.model);
  const reach = !local ? 'remote' : local.shared ? 'shared' : 'private';
  const badge = waiting ? 'waiting' : isFree(info) ? reach : 'agentBusy';
  return {
    picture: avatar(info.model),
    title: info.model,
    subtitle: joinLabels(originLabel(node), engineLabel(info.engine), profileLabel(info.profile)),
    badge: phrase('small', badge, { class: `badge ${waiting || badge === 'shared' ? 'good' : ''}` }),
    marked: waiting,
    buttons: local ? actions(local) : [],
  };
}

function actions(local) {
  const { info, config, shared, integrated } = local;
  // Sharing gives an agent a new instance, so the focus follows its name.
  const id = (action) => `agent-${config.name}-${action}`;
  const change = (share) => (pressed) =>
    attempt(pressed, 'done', () => call('/change', { instance: info.instance, share }));
  const obstacle = !integrated ? 'privateEngine' : !state.status.online && 'shareNeedsRoom';
  return [
    button(shared ? 'hide' : 'share', change(!shared), {
      id: id('share'),
      class: 'quiet',
      disabled: !shared && Boolean(obstacle),
      title: !shared && obstacle && t(obstacle),
    }),
    config.engine === 'Gemini' &&
      button('testGemini', (pressed) => attempt(pressed, 'testPassed', () => test(info)), {
        id: id('test'),
        class: 'quiet',
      }),
    iconButton('edit', 'edit', () => openLaunch(local), { id: id('edit'), disabled: shared }),
    iconButton('delete', 'delete', change(null), { id: id('delete') }),
  ];
}

// By instance, or another agent of the same model could answer with its own key.
const test = ({ model, instance }) =>
  call('/turn', { model, instance, messages: [userMessage('Reply only with OK.')] });

function attempt(pressed, success, work) {
  say(t('working'));
  whileBusy(pressed, () => work().then(readStatus)).then(() => say(t(success)), sayFailure);
}
