// The task view: a goal split into modules, by hand or by a planner agent, and run as one job.
import { $, el, failure, field, iconButton, make, say, sayFailure, t } from '/identity.js';
import { joinLabels, messageLog } from '/targeting.js';
import { call } from './api.js';
import { markChosen, offerModels } from './model-list.js';
import { models, onChange } from './state.js';

const mostModules = 32;

const results = messageLog($('results'));
let modules = [];
let running = null;

const planning = () => $('mode').value === 'auto';

export function startTasks() {
  $('mode').addEventListener('change', draw);
  $('leader').addEventListener('change', () => markChosen($('leader')));
  $('addModule').addEventListener('click', () => addModule().prompt.focus());
  $('taskForm').addEventListener('submit', run);
  $('stopRun').addEventListener('click', () => running?.abort());
  addModule();
  onChange(draw);
}

function addModule() {
  const module = {
    title: make('b'),
    model: el('select', { required: true, onchange: () => markChosen(module.model) }),
    prompt: el('textarea', { rows: 2, required: true }),
    deps: el('input', { pattern: String.raw`\s*(\d+\s*(,\s*\d+\s*)*)?`, autocomplete: 'off' }),
    remove: iconButton('close', 'remove', () => removeModule(module)),
  };
  module.item = el(
    'li',
    {},
    el('div', { class: 'title' }, module.title, module.remove),
    field('task', module.prompt),
    el('div', { class: 'columns' }, field('model', module.model), field('deps', module.deps)),
  );
  modules.push(module);
  $('modules').append(module.item);
  draw();
  return module;
}

const dependencies = (module) => (module.deps.value.match(/\d+/g) ?? []).map(Number);

/** The modules behind the removed one move up, and every dependency follows the module that it meant. */
function removeModule(removed) {
  const number = modules.indexOf(removed) + 1;
  modules = modules.filter((module) => module !== removed);
  removed.item.remove();
  for (const module of modules) {
    const kept = dependencies(module).filter((dependency) => dependency !== number);
    module.deps.value = kept.map((dependency) => (dependency > number ? dependency - 1 : dependency)).join(', ');
  }
  draw();
  $('addModule').focus();
}

function draw() {
  const choices = models().map((model) => [model, model]);
  offerModels($('leader'), choices);
  modules.forEach((module, index) => {
    module.title.textContent = `${t('module')} ${index + 1}`;
    offerModels(module.model, choices);
    module.deps.closest('label').hidden = module.deps.disabled = index === 0;
    module.deps.placeholder = t('depsHint');
    module.remove.hidden = modules.length === 1;
  });
  $('manualPlan').hidden = $('manualPlan').disabled = planning();
  $('goal').required = planning();
  $('addModule').disabled = modules.length >= mostModules;
  $('run').disabled = Boolean(running) || models().length === 0;
  $('stopRun').hidden = !running;
}

function job() {
  if (planning() && !$('goal').value.trim()) throw failure('missingGoal');
  const written = modules.map((module, index) => ({
    model: module.model.value,
    prompt: module.prompt.value,
    deps: index === 0 ? [] : dependencies(module),
  }));
  return {
    model: $('leader').value,
    prompt: $('goal').value.trim(),
    modules: planning() ? [] : written,
    merge: planning() || $('merge').checked,
    plan: planning(),
  };
}

/** What each answer is: the plan if one was asked for, then the modules, then the merge if it was reached. */
function answerTitles(answers, request) {
  const plan = request.plan ? JSON.parse(answers[0].text) : request;
  // A planner may write the plan in its array form.
  const count = (plan.modules ?? plan[0]).length;
  const numbered = Array.from({ length: count }, (_, index) => `${t('module')} ${index + 1}`);
  return [...(request.plan ? [t('plan')] : []), ...numbered, t('result')];
}

async function run(event) {
  event.preventDefault();
  if (running) return;
  running = new AbortController();
  try {
    const request = job();
    draw();
    $('stopRun').focus();
    say(t('working'));
    results.clear();
    results.setWaiting([{ author: request.model }]);
    show(await call('/run', request, running.signal), request);
  } catch (error) {
    if (running.signal.aborted) say(t('stopped'));
    else sayFailure(error);
  } finally {
    const hadFocus = document.activeElement === $('stopRun');
    results.setWaiting([]);
    running = null;
    draw();
    if (hadFocus) $('run').focus({ preventScroll: true });
  }
}

function show(answers, request) {
  const titles = answerTitles(answers, request);
  const failures = [];
  answers.forEach(({ node, text, failed }, index) => {
    const shown = failed ? t(text.trim() || 'agentFailed') : text;
    results.add({ author: joinLabels(titles[index], node), speaker: node, text: shown, failed });
    if (failed) failures.push(joinLabels(titles[index], shown));
  });
  say(failures.join('\n') || t('done'), failures.length > 0);
  $('results').scrollIntoView({ block: 'start' });
}
