// The agents online in the session's room.
import { $, avatar, onLanguage, pagedList, phrase, redraw, say, setOptions, t } from '/identity.js';
import { engineLabel, isFree, joinLabels, originLabel, profileLabel } from '/targeting.js';
import { post } from './api.js';
import { onSession, session, showFailure, watchSession } from './session.js';

export let nodes = [];

const listeners = [];
let selected = '';
let loading = false;

export const onWorkers = (listener) => listeners.push(listener);

/** The agent chosen in the target list, while it is online. */
export const selectedAgent = () => nodes.find(({ info }) => info.instance === selected)?.info;

export function startWorkers() {
  $('refresh').addEventListener('click', () => refresh(true));
  $('target').addEventListener('change', () => {
    selected = $('target').value;
    draw();
  });
  onLanguage(draw);
  onSession(() => {
    nodes = [];
    selected = '';
    draw();
  });
}

export async function refresh(manual = false) {
  if (!session.identity?.room || loading) return;
  const current = watchSession();
  loading = true;
  if (manual) say(t('working'));
  try {
    const listed = await post({}, '/nodes');
    if (!current()) return;
    if (manual || JSON.stringify(listed) !== JSON.stringify(nodes)) {
      nodes = listed;
      draw();
    }
    if (manual) say(t('done'));
  } catch (error) {
    if (!current()) return;
    nodes = [];
    draw();
    showFailure(error);
  } finally {
    loading = false;
    if (!current()) refresh();
  }
}

function describe(node) {
  const { info } = node;
  return {
    picture: avatar(info.model),
    title: info.model,
    subtitle: joinLabels(originLabel(node), engineLabel(info.engine), profileLabel(info.profile)),
    badge: isFree(info)
      ? phrase('small', 'ready', { class: 'badge good' })
      : phrase('small', 'agentBusy', { class: 'badge' }),
  };
}

function draw() {
  const { identity } = session;
  $('roomName').textContent = identity?.rooms.find(({ id }) => id === identity.room)?.name ?? '';

  selected ||= (nodes.find(({ info }) => isFree(info)) ?? nodes[0])?.info.instance ?? '';
  const choices = nodes.map((node) => [joinLabels(node.info.model, originLabel(node)), node.info.instance]);
  // When the chosen agent has left, the user picks another: a prompt never goes to someone they did not choose.
  setOptions($('target'), selectedAgent() ? choices : [[t(nodes.length > 0 ? 'pickHint' : 'missing'), ''], ...choices]);
  $('target').value = selectedAgent() ? selected : '';

  const empty = phrase('p', identity?.room ? 'noAgents' : 'noRoom', { class: 'blank' });
  redraw($('providers'), identity && (nodes.length > 0 ? pagedList(nodes, describe, 'providers') : empty));
  for (const listener of listeners) listener();
}
