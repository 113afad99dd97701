// The console page on its own computer: first start, launch editor, chat, language and theme.
import assert from 'node:assert/strict';
import test from 'node:test';
import { assertUsable, fill, hostile, messages, openPage, press, sees, send, shows } from '../support/browser.mjs';
import { startConsole } from '../support/console.mjs';
import { launchDemo, row } from '../support/pages.mjs';

test('two presses lead to a first answer, and the chat remembers until it is cleared', async (t) => {
  const peer = await startConsole(t);
  const page = await openPage(t, peer.page);
  await shows(page, '#accountTitle', 'Sign in');
  assert.equal(page.url(), `${peer.url}/`);
  await assertUsable(page);

  const hello = 'Hello! What can you do?';
  await press(page, 'Try a demo agent');
  await press(page, hello);
  await shows(page, '#status', 'Done.');
  await send(page, hostile);
  const chat = [
    ['You', hello],
    ['demo', `DEMO ${hello}`],
    ['You', hostile],
    ['demo', `DEMO user: ${hello}\nassistant: DEMO ${hello}\nuser: ${hostile}\nassistant:`],
  ];
  await sees(() => messages(page), chat);
  await assertUsable(page);

  await shows(page, '#status', 'Done.');
  await press(page, 'Clear');
  await send(page, 'Afresh');
  const afresh = [
    ['You', 'Afresh'],
    ['demo', 'DEMO Afresh'],
  ];
  await sees(() => messages(page), afresh);
  await page.reload();
  await sees(() => messages(page), afresh);
});

test('a chat that outgrows the prompt limit says how to go on, and keeps the prompt', async (t) => {
  const peer = await startConsole(t);
  await peer.launch();
  const page = await openPage(t, peer.page);
  await send(page, 'long '.repeat(27_000));
  await shows(page, '#status', 'Done.');
  await send(page, 'Short');
  await shows(page, '#status.bad', /^With the earlier messages/);

  await press(page, 'Clear');
  await press(page, 'Send');
  await shows(page, '#messages pre', ['Short', 'DEMO Short']);
});

test('the launch editor asks for what each engine needs, and reports a refusal', async (t) => {
  const page = await openPage(t, (await startConsole(t)).page);
  await press(page, 'Use my own model');
  await shows(page, '#noFiles', /^Put a .gguf file/);
  const fieldsOf = {
    Embedded: ['Model'],
    Ollama: ['Model', 'Port of the local server'],
    Gemini: ['API key', 'Model'],
  };
  for (const [engine, fields] of Object.entries(fieldsOf)) {
    await page.locator('#engine').selectOption(engine);
    await shows(page, '#launch label > span', ['Engine', ...fields, 'Name', 'Profile']);
  }
  await assertUsable(page);

  await fill(page, { 'API key': 'not a key' });
  await press(page, 'Save');
  await shows(page, '#launchProblem', 'Invalid API key format');
  assert.equal(await page.locator('#apiKey').inputValue(), '');
  await press(page, 'Cancel');

  await launchDemo(page, { name: 'first', alias: hostile });
  await launchDemo(page, { name: 'second', profile: 'Tester' });
  await shows(page, '#agents b', [hostile, 'Tester/demo']);

  await press(row(page, '#agents', 'second'), 'Edit');
  await fill(page, { Name: 'first' });
  await press(page, 'Save');
  await shows(page, '#launchProblem', 'Duplicate name');
  await fill(page, { Name: 'third' });
  await press(page, 'Save');
  await press(row(page, '#agents', 'first'), 'Delete');
  await shows(page, '#agents .caption > span', 'third · Demo · Tester');
});

test('the test of a Gemini key is not answered by another agent of that model', async (t) => {
  const peer = await startConsole(t);
  // No such model can be named in an address, so the call fails before it leaves this computer.
  const gemini = { engine: 'Gemini', model: 'no such model', alias: 'twin', api_key: 'k'.repeat(32) };
  await peer.launch({ ...gemini, name: 'first' });
  const { instance } = await peer.launch({ ...gemini, name: 'second' });
  const page = await openPage(t, peer.page);

  const [turn] = await Promise.all([page.waitForRequest('**/turn'), press(row(page, '#agents', 'second'), 'Test')]);
  assert.equal(turn.postDataJSON().instance, instance);
  await shows(page, '#status.bad', /^Cloud provider failed/);
});

test('a turn is visible while it runs, and when it is answered, stopped or failed', async (t) => {
  const peer = await startConsole(t, { args: ['--bridge', 'bridge'] });
  const page = await openPage(t, peer.page);
  const invited = async () => (await peer.ok('/bridge/inbox'))?.prompt;

  await send(page, 'Never mind');
  await shows(page, '#messages .pending b', 'External participant');
  await shows(page, '#timeLeft', /^\d+:\d\d$/);
  await assertUsable(page);
  await press(page, 'Stop');
  await shows(page, '#status', 'Stopped.');
  await sees(invited, undefined);

  await send(page, 'Are you there?');
  await sees(invited, 'Are you there?');

  // The external participant takes one question at a time, so a second page's turn fails.
  const second = await openPage(t, peer.page);
  await send(second, 'Me too');
  await shows(second, '#status.bad', /already has a question waiting/);
  await shows(second, '#messages .failed pre', 'No answer: this turn failed.');
  await assertUsable(second);

  await peer.ok('/bridge/reply', { ticket: (await peer.invitation()).ticket, text: 'I am.' });
  await sees(async () => (await messages(page)).at(-1), ['External participant', 'I am.']);
  await shows(page, ':is(#messages .pending, #countdown)', []);
});

test("news leaves the reader's place, draft, selection and focus alone", async (t) => {
  const peer = await startConsole(t);
  for (const name of ['one', 'two']) await peer.launch({ name, alias: name });
  const say = (text) => peer.ok('/feed', { author: 'one', text });
  await say('A long answer.\n'.repeat(100));

  const page = await openPage(t, peer.page);
  const log = page.locator('#messages');
  const fromEnd = () => log.evaluate((node) => Math.round(node.scrollHeight - node.scrollTop - node.clientHeight));
  await say('Followed');
  await shows(page, '#messages pre', /Followed$/);
  assert.equal(await fromEnd(), 0);

  await page.locator('#target').selectOption('two');
  await fill(page, { Message: 'Half a thou', 'User name': 'ada@' });
  await page.locator('#agent-one-edit').focus();
  await log.evaluate((node) => node.scrollTo(0, 100));
  await say('Not followed');
  await peer.launch({ name: 'three', alias: 'three' });
  await shows(page, '#messages pre', /Not followed$/);
  await shows(page, '#agents b', ['one', 'two', 'three']);

  assert.equal(await log.evaluate((node) => node.scrollTop), 100);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'agent-one-edit');
  const values = await Promise.all(['#target', '#prompt', '#accountUser'].map((id) => page.locator(id).inputValue()));
  assert.deepEqual(values, ['two', 'Half a thou', 'ada@']);

  // Nor does the draft go to someone else when its agent leaves.
  const { instance } = (await peer.status()).local[1].info;
  await peer.ok('/change', { instance, share: null });
  await sees(() => page.locator('#target option:checked').textContent(), 'two · Offline');
});

test('a page from an earlier start, or without a console, says what is wrong', async (t) => {
  const peer = await startConsole(t);
  const page = await openPage(t, `${peer.url}/#${'0'.repeat(32)}`);
  await shows(page, '#status.bad', /^Access refused/);

  await page.goto(peer.page);
  await press(page, 'Try a demo agent');
  await shows(page, '#status', 'The agent is ready.');

  await peer.process.stop();
  await send(page, 'Keep this');
  await shows(page, '#status.bad', /^The console is not answering/);
  await sees(() => page.locator('#prompt').inputValue(), 'Keep this');
});

test('language and theme change at once, and are kept', async (t) => {
  const page = await openPage(t, (await startConsole(t)).page);
  await press(page, 'Try a demo agent');
  await shows(page, '#status', 'The agent is ready.');

  await page.getByLabel('Theme').selectOption('night');
  await page.getByLabel('Language').selectOption('it');
  await shows(page, '#status', 'L’agente è pronto.');
  await shows(page, ':is(#roomName, #agents .badge, #send)', ['Solo questo computer', 'Privato', 'Invia']);
  await assertUsable(page);

  await page.reload();
  const [guide] = await Promise.all([page.context().waitForEvent('page'), press(page, 'Guida')]);
  await shows(guide, '#chapter-1 h2', 'La prima risposta');

  // No flash of the other theme: it is there before any script has been fetched.
  await page.route('**/*.js', (route) => route.abort());
  await page.reload();
  assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).colorScheme), 'dark');
});
