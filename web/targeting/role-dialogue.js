// A role dialogue is a list of steps `{role, agent, task}`, each answered with the earlier replies in view.
import { failure, t } from '/identity.js';
import { isFree, joinLabels, profileLabel } from './agents.js';
import { cut } from './text.js';

const replyLimit = 2000;

// `\b` knows only ASCII letters.
const words = (pattern) => new RegExp(`(?<![\\p{L}\\p{N}_])(?:${pattern})(?![\\p{L}\\p{N}_])`, 'iu');
const software = words(
  'code|codice|software|app|api|rust|sql|bug|database|debug|script|(?:implement|programm|funzion)[\\p{L}\\p{N}_]*',
);
const testing = words('(?:test|verific|check|collaud)[\\p{L}\\p{N}_]*');

/** The steps that suit a goal, each with the message key of its task. */
export function proposeSteps(goal) {
  const aboutSoftware = software.test(goal);
  return [
    { role: 'Planner', taskKey: 'planTask' },
    aboutSoftware ? { role: 'Developer', taskKey: 'buildTask' } : { role: 'General', taskKey: 'draftTask' },
    (aboutSoftware || testing.test(goal)) && { role: 'Tester', taskKey: 'testTask' },
    { role: 'Reviewer', taskKey: 'reviewTask' },
  ].filter(Boolean);
}

/** Gives each step its agent: the instance that it names, or else the free agent that suits it best. */
export function assignAgents(steps, agents) {
  const used = new Set();
  return steps.map(({ role, agent: instance, task }) => {
    if (!task.trim()) throw failure('missingTask');
    const candidates = instance ? agents.filter((agent) => agent.instance === instance) : agents;
    if (candidates.length === 0) throw failure('agentUnavailable');
    const free = candidates.filter(isFree);
    if (free.length === 0) throw failure('agentBusy');

    const score = (agent) =>
      (agent.profile === role ? 4 : 0) + (used.has(agent) ? 0 : 2) + (agent.profile === 'General' ? 1 : 0);
    const agent = free.reduce((best, other) => (score(other) > score(best) ? other : best));
    used.add(agent);
    return { role, agent, task: task.trim(), manual: Boolean(instance) };
  });
}

/** Runs a plan in order while `active()` holds. `ask(agent, prompt, role, label)` gives a step's reply. */
export async function dialogue(plan, goal, ask, active = () => true) {
  const earlier = [];
  for (const [index, { role, agent, task, manual }] of plan.entries()) {
    if (!active()) return;
    const label = joinLabels(
      `${index + 1}. ${profileLabel(role)}`,
      agent.model,
      agent.name,
      t(manual ? 'manual' : 'automatic'),
    );
    const instruction = `${t('turnInstruction')} ${profileLabel(role)}. ${task}`;
    const reply = await ask(agent, [goal, ...earlier, instruction].join('\n\n'), role, label);
    earlier.push(`${label}\n${cut(reply, replyLimit)}`);
  }
}
