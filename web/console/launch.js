// The editor that starts a local agent or replaces its settings.
import { $, phrase, say, sayFailure, setOptions, t, whileBusy } from '/identity.js';
import { engineLabel, profiles } from '/targeting.js';
import { showAccount } from './account.js';
import { call } from './api.js';
import { showPane } from './layout.js';
import { changed, onChange, readStatus, state } from './state.js';

const loginPause = 2500;
const loginLimit = 180_000;

/** The entry of the agent being edited; null for a new one. */
let edited = null;

const engine = () => $('engine').value;
const preset = () => state.status.presets.find((candidate) => candidate.engine === engine());
const showProblem = (error) => ($('launchProblem').textContent = error.message);

export function startLaunch() {
  $('profile').append(...profiles.map((value) => phrase('option', value.toLowerCase(), { value })));
  $('newAgent').addEventListener('click', () => openLaunch(null));
  $('firstAgent').addEventListener('click', () => openLaunch(null, { ownModel: true }));
  $('tryDemo').addEventListener('click', tryDemo);
  $('engine').addEventListener('change', () => chooseEngine());
  $('providerLogin').addEventListener('click', () => whileBusy($('providerLogin'), login).catch(showProblem));
  $('launchCancel').addEventListener('click', () => $('launch').close());
  $('launch').addEventListener('close', () => ($('apiKey').value = ''));
  $('launchForm').addEventListener('submit', save);
  onChange(() => {
    $('newAgent').disabled = !state.loaded;
    offerFiles();
  });
}

export function openLaunch(entry, { ownModel = false } = {}) {
  const { presets, files } = state.status;
  edited = entry;
  $('launchForm').reset();
  $('launchTitle').textContent = t(entry ? 'instance' : 'new');
  setOptions(
    $('engine'),
    presets.map(({ engine }) => [engineLabel(engine), engine]),
  );
  $('engine').value = entry?.config.engine ?? (ownModel || files.length > 0 ? 'Embedded' : 'Demo');
  if (entry) for (const name of ['name', 'alias', 'profile']) $(name).value = entry.config[name];
  chooseEngine(entry?.config);
  $('launch').showModal();
}

function showField(id, shown) {
  $(id).closest('label').hidden = $(id).disabled = !shown;
}

function offerFiles() {
  setOptions(
    $('file'),
    state.status.files.map((file) => [file, file]),
  );
  $('noFiles').hidden = engine() !== 'Embedded' || state.status.files.length > 0;
}

/** Shows the fields that the chosen engine takes, filled from `config` or else with the engine's defaults. */
function chooseEngine(config) {
  const { model, port, fixed_slots: fixedSlots } = preset();
  const embedded = engine() === 'Embedded';
  offerFiles();
  showField('file', embedded);
  showField('model', !embedded);
  showField('enginePort', port !== null);
  showField('slots', !fixedSlots);
  showField('apiKey', false);
  if (config && embedded) $('file').value = config.model;
  $('model').value = config?.model ?? model ?? '';
  $('model').required = model === null;
  $('model').placeholder = model === '' ? t('providerDefault') : '';
  $('enginePort').value = config?.endpoint.split(':').at(-1) ?? port ?? '';
  $('slots').value = config?.slots ?? 1;
  $('apiKey').value = $('launchProblem').textContent = '';
  $('engineHint').textContent = t(`about_${engine()}`);
  checkAccess().catch(showProblem);
}

/** Asks how the engine's provider is reached, and says whether that is settled. */
async function checkAccess() {
  const asked = engine();
  $('access').hidden = true;
  const { api, login, method } = await call('/auth', asked);
  if (asked !== engine()) return true;

  const keptKey = edited?.config.engine === asked && edited.access === 'apiKey';
  const settled = method !== 'signInRequired' || keptKey;
  showField('apiKey', api);
  $('apiKey').required = !settled;
  $('access').hidden = method === 'local';
  $('accessState').textContent = t(settled ? 'providerKey' : api ? 'keyRequired' : login ? 'loginHelp' : 'cliMissing');
  $('geminiKey').hidden = settled || asked !== 'Gemini';
  $('providerLogin').hidden = settled || !login;
  return settled;
}

async function login() {
  await call('/login', engine());
  say(t('loginWait'));
  for (let waited = 0; waited < loginLimit && $('launch').open; waited += loginPause) {
    await new Promise((resolve) => setTimeout(resolve, loginPause));
    if (await checkAccess()) return say(t('done'));
  }
  say(t('signInRequired'), true);
}

function settings() {
  const typed = (id) => (!$(id).disabled && $(id).value.trim()) || undefined;
  return {
    edit: edited?.info.instance ?? null,
    engine: engine(),
    api_key: typed('apiKey'),
    endpoint: typed('enginePort') && `127.0.0.1:${Number($('enginePort').value)}`,
    slots: Number(typed('slots') ?? 1),
    name: typed('name'),
    model: typed('file') ?? typed('model'),
    alias: typed('alias'),
    profile: typed('profile'),
  };
}

/** Starts an agent and makes it the one that the chat talks to. */
async function launch(request) {
  const agent = await call('/launch', request);
  await readStatus();
  $('target').value = agent.model;
  changed();
  say(t('agentReady'));
}

async function save(event) {
  event.preventDefault();
  const request = settings();
  $('apiKey').value = $('launchProblem').textContent = '';
  $('launchForm').setAttribute('aria-busy', 'true');
  try {
    await whileBusy($('launchSave'), () => launch(request));
    $('launch').close();
  } catch (error) {
    showProblem(error);
    // Loading a model takes a while, and the editor may have been closed meanwhile.
    if (!$('launch').open) sayFailure(error);
  } finally {
    $('launchForm').removeAttribute('aria-busy');
  }
}

async function tryDemo() {
  try {
    await whileBusy($('tryDemo'), () => launch({ engine: 'Demo' }));
    if (!state.identity) showAccount(false);
    showPane('conversation');
    $('prompt').focus();
  } catch (error) {
    sayFailure(error);
  }
}
