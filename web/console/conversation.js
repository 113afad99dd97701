// The prompt box of the chat and dialogue tabs, and the five ways in which a prompt reaches agents.
import { $, failure, say, sayFailure, t } from '/identity.js';
import * as targeting from '/targeting.js';
import { rpc } from './account.js';
import { writeLine } from './feed.js';
import { markChosen, offerModels } from './model-list.js';
import { drawRoundTable, roundTable, speakingOrder, startRoundTable } from './round-table.js';
import { agents, onChange, sharedAgents, state } from './state.js';
import { speakerChoices, speakerName, takeTurn, userMessage } from './turns.js';

const { dialogue, isAddressed, joinLabels, publisher, routePrompt, sharedTargets } = targeting;

const rememberedMessages = 12;

const roles = targeting.rolePanel($('setupEnd'), draw);
const updateTeams = targeting.teamPanel(roles, rpc, showTeamRun);
const sharing = targeting.sharing($('promptForm'));

let conversation = [];
let scope = '';
/** Aborts the prompt under way; null while there is none. */
let running = null;

export function startConversation() {
  startRoundTable();
  targeting.promptKeys($('prompt'));
  $('prompt').addEventListener('input', draw);
  $('promptForm').addEventListener('submit', send);
  $('target').addEventListener('change', () => markChosen($('target')));
  $('teams').addEventListener('toggle', draw);
  $('stop').addEventListener('click', () => running?.abort());
  $('clear').addEventListener('click', () => (conversation = []));
  for (const suggestion of $('suggestions').children) {
    suggestion.addEventListener('click', () => {
      $('prompt').value = suggestion.textContent;
      $('promptForm').requestSubmit($('send'));
    });
  }
  onChange(draw);
}

function draw() {
  const { identity, status } = state;
  const speakers = speakerChoices();
  const inDialogue = state.tab === 'dialog';
  const addressed = isAddressed($('prompt').value);

  // Consent to share was given for one room.
  const currentScope = `${identity?.sid}-${status.hub}-${status.room}`;
  if (currentScope !== scope) sharing.box.checked = false;
  scope = currentScope;

  roles.update(sharedAgents(), Boolean(running), scope);
  updateTeams(identity, sharedAgents());
  drawRoundTable();

  // A team set takes its question in its own panel.
  const withTeams = inDialogue && $('teams').open && !$('teams').hidden;
  $('promptForm').hidden = withTeams && !running;
  sharing.row.hidden = !identity?.room || $('promptForm').hidden;
  sharing.box.disabled = Boolean(running);
  $('setup').hidden = !inDialogue;
  $('roundTable').hidden = roles.panel.open || withTeams;

  $('welcome').hidden = !state.loaded || agents().length > 0;
  $('chatStart').hidden = agents().length === 0 || inDialogue;
  $('dialogStart').hidden = agents().length === 0 || !inDialogue || withTeams;

  offerModels($('target'), speakers);
  $('target').disabled = speakers.length === 0;
  $('target').closest('label').hidden = inDialogue || addressed;
  $('prompt').placeholder = t(inDialogue ? 'goalPrompt' : 'ask');
  $('send').textContent = t(!inDialogue || addressed ? 'send' : roles.panel.open ? 'roleStart' : 'startDialog');
  $('send').disabled = Boolean(running) || speakers.length === 0;
  $('send').hidden = Boolean(running);
  $('stop').hidden = !running;
  $('broadcast').hidden = inDialogue;
  $('broadcast').disabled = Boolean(running) || sharedAgents().length === 0;
  $('broadcast').title = t(sharedAgents().length > 0 ? 'broadcastHint' : 'noShared');
}

// Each mode checks what it can before anything is recorded. Its `run` gives the failures that did not stop it.

function direct({ agent, text }) {
  const run = (turn) => turn(agent.model, { instance: agent.instance, messages: [userMessage(text)] }).then(() => []);
  return { line: $('prompt').value.trim(), run };
}

function chat({ text }) {
  const speaker = $('target').value;
  markChosen($('target'));
  async function run(turn) {
    const messages = [...conversation, userMessage(text)].slice(-rememberedMessages);
    const reply = await turn(speaker, { messages }).catch((error) => {
      // The earlier messages count too, so the console's own sentence would puzzle whoever sent a short one.
      throw error.cause === 'Empty prompt or over 256 KiB' ? failure('limit') : error;
    });
    conversation.push(userMessage(text), reply);
    conversation.splice(0, conversation.length - rememberedMessages);
    return [];
  }
  return { line: text, run };
}

function broadcast({ text }) {
  const targets = sharedTargets(sharedAgents());
  if (targets.length === 0) throw failure('noShared');
  async function run(turn) {
    const ask = ({ model }) => turn(model, { shared_only: true, messages: [userMessage(text)] });
    const outcomes = await Promise.allSettled(targets.map(ask));
    return outcomes.flatMap(({ reason }, index) => (reason ? [joinLabels(targets[index].model, reason.message)] : []));
  }
  return { line: joinLabels(t('broadcast'), text), run };
}

function openDialogue({ text }) {
  if (!$('rounds').reportValidity()) throw failure('badInput');
  const order = speakingOrder();
  async function run(turn, signal) {
    const ask = async (speaker, prompt) => (await turn(speaker, { messages: [userMessage(prompt)] })).content;
    const failures = await roundTable(order, text, ask, signal);
    return failures.length > 0 ? [t('partial'), ...failures] : [];
  }
  return { line: joinLabels(t('dialog'), text), run };
}

function roleDialogue({ text }) {
  if (sharedAgents().length === 0) throw failure('noShared');
  const plan = roles.plan();
  async function run(turn, signal) {
    async function ask({ model, instance }, prompt, role, label) {
      say(label);
      return (await turn(model, { instance, role, shared_only: true, messages: [userMessage(prompt)] }, label)).content;
    }
    await dialogue(plan, text, ask, () => !signal.aborted);
    return [];
  }
  return { line: joinLabels(t('roleDialog'), text), run };
}

function chooseMode(route) {
  if (route.direct) return direct(route);
  if (route.broadcast) return broadcast(route);
  if (state.tab !== 'dialog') return chat(route);
  return roles.panel.open ? roleDialogue(route) : openDialogue(route);
}

const currentPublisher = () => publisher(Boolean(state.identity) && sharing.box.checked, state.identity?.room, rpc);

async function send(event) {
  event.preventDefault();
  const input = $('prompt').value;
  if (running || event.submitter?.disabled || !input.trim()) return;

  const controller = new AbortController();
  const { signal } = controller;
  const publish = currentPublisher();
  async function turn(speaker, request, label = speakerName(speaker)) {
    const reply = await takeTurn(speaker, request, signal);
    await publish(label, reply.content);
    return reply;
  }

  let recorded = false;
  try {
    const mode = chooseMode(routePrompt(input, agents(), event.submitter === $('broadcast')));
    running = controller;
    $('prompt').value = '';
    $('prompt').focus();
    draw();
    say(t('working'));
    await publish('', mode.line);
    await writeLine('', mode.line, signal);
    recorded = true;
    const failures = await mode.run(turn, signal);
    signal.throwIfAborted();
    say(failures.join('\n') || t('done'), failures.length > 0);
  } catch (error) {
    // The way out of the limit is Clear, which takes the recorded prompt away too.
    if (!recorded || error.cause === 'limit') $('prompt').value ||= input;
    if (signal.aborted) say(t('stopped'));
    else sayFailure(error);
  } finally {
    if (document.activeElement === $('stop')) $('prompt').focus();
    running = null;
    draw();
  }
}

async function showTeamRun(name, question, replies) {
  await writeLine('', joinLabels(name, question));
  for (const reply of replies) await writeLine(reply.name, reply.text);
}
