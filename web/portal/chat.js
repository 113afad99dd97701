// Questions to the room's agents: to one, to one of each model, or as a role dialogue.
import { $, say, sayFailure, t } from '/identity.js';
import * as targeting from '/targeting.js';
import { post } from './api.js';
import { readHistory } from './history.js';
import { onSession, session, showFailure, watchSession } from './session.js';
import { nodes, onWorkers, selectedAgent } from './workers.js';

const { dialogue, isAddressed, isFree, joinLabels, publisher, routePrompt, sharedTargets } = targeting;

// Only answers to the user's own questions arrive here, so the log always shows the newest.
const log = targeting.messageLog($('messages'), { alwaysFollow: true });
const roles = targeting.rolePanel($('messages'), controls);
const updateTeams = targeting.teamPanel(roles, sendTeamCommand, showTeamRun);
const sharing = targeting.sharing($('promptForm'));

let sending = false;
let waiting = [];

export function startChat() {
  targeting.promptKeys($('prompt'));
  $('prompt').addEventListener('input', controls);
  $('promptForm').addEventListener('submit', send);
  $('clear').addEventListener('click', log.clear);
  onWorkers(controls);
  onSession(() => {
    sending = sharing.box.checked = false;
    $('prompt').value = '';
    setWaiting([]);
    log.clear();
    controls();
  });
}

function controls() {
  const { identity } = session;
  updateTeams(identity, nodes);
  roles.update(nodes, sending, `${identity?.sid}-${identity?.room}`);

  const addressed = isAddressed($('prompt').value);
  const withRoles = roles.panel.open && !addressed;
  const agent = selectedAgent();
  const reachable = withRoles || addressed ? nodes.length > 0 : Boolean(agent) && isFree(agent);
  $('target').closest('label').hidden = withRoles;
  $('send').textContent = t(withRoles ? 'roleStart' : 'send');
  $('send').disabled = sending || !reachable;
  $('broadcast').disabled = $('target').disabled = sending || nodes.length === 0;
  $('prompt').readOnly = $('clear').disabled = sharing.box.disabled = sending;
}

function setWaiting(speakers) {
  waiting = speakers;
  log.setWaiting(waiting);
}

async function sendTeamCommand(command) {
  const current = watchSession();
  try {
    return await post(command);
  } catch (error) {
    if (error.cause === 'expired' && current()) showFailure(error);
    throw error;
  }
}

function showTeamRun(name, question, replies) {
  log.add({ author: name, text: question, mine: true });
  for (const reply of replies) log.add({ author: reply.name, text: reply.text });
}

/** Where a prompt goes, with the prefix that says so: a role dialogue's `plan`, or the `targets` asked at once. */
function destination(route) {
  if (route.direct) return { prefix: `@${route.agent.model}`, targets: [route.agent] };
  if (route.broadcast) return { prefix: 'Broadcast', targets: sharedTargets(nodes) };
  if (roles.panel.open) return { prefix: t('roleDialog'), plan: roles.plan() };
  return { prefix: '', targets: [selectedAgent()] };
}

/** Gives the function that puts one question, shows its turn in the log and publishes the answer. */
function asker(publish, current) {
  return async ({ model, instance, name }, prompt, role, author = joinLabels(model, name)) => {
    const turn = { author, speaker: model };
    let text;
    setWaiting([...waiting, turn]);
    try {
      ({ text } = await post({ model, instance, prompt, role }, '/ask'));
    } catch (error) {
      if (current()) log.add({ ...turn, text: error.message, failed: true });
      throw error;
    } finally {
      setWaiting(waiting.filter((other) => other !== turn));
    }
    if (current()) {
      log.add({ ...turn, text });
      await publish(author, text);
    }
    return text;
  };
}

/** Asks all targets at once and gives their failures. Only the end of the session stops the others. */
async function askAll(targets, text, ask) {
  const outcomes = await Promise.allSettled(targets.map((agent) => ask(agent, text)));
  const expired = outcomes.find(({ reason }) => reason?.cause === 'expired');
  if (expired) throw expired.reason;
  return outcomes.flatMap(({ reason }, index) => (reason ? [joinLabels(targets[index].model, reason.message)] : []));
}

async function send(event) {
  event.preventDefault();
  const input = $('prompt').value.trim();
  if (!input || sending || !session.identity || event.submitter?.disabled) return;

  let route, where;
  try {
    route = routePrompt(input, nodes, event.submitter === $('broadcast'));
    where = destination(route);
  } catch (error) {
    return sayFailure(error);
  }

  const { room, username } = session.identity;
  const current = watchSession();
  const publish = publisher(sharing.box.checked && !route.direct, room, post);
  const ask = asker(publish, current);
  sending = true;
  controls();
  say(t('working'));
  try {
    await publish(where.prefix, route.text);
    if (!current()) return;
    log.add({ author: joinLabels(username, where.prefix), text: route.text, mine: true });
    $('prompt').value = '';
    const failures = where.plan
      ? await dialogue(where.plan, route.text, ask, current).then(() => [])
      : await askAll(where.targets, route.text, ask);
    if (current()) say(failures.join('\n') || t('done'), failures.length > 0);
  } catch (error) {
    if (!current()) return;
    $('prompt').value ||= input;
    showFailure(error);
  } finally {
    if (current()) {
      sending = false;
      controls();
      readHistory();
      if (!$('portal').hidden) $('prompt').focus();
    }
  }
}
