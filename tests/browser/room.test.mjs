// The console page in a room: joining, addressing, broadcast, the two dialogues and the task view.
import assert from 'node:assert/strict';
import test from 'node:test';
import { assertUsable, fill, hostile, messages, openPage, press, sees, send, shows } from '../support/browser.mjs';
import { startConsole } from '../support/console.mjs';
import { row } from '../support/pages.mjs';
import { startHub } from '../support/program.mjs';
import { joinRoom } from '../support/room.mjs';

/** A console in a room of its own, which shares the demo agents ann, bob and cy. Cy is a reviewer. */
async function openRoom(t) {
  const peer = await startConsole(t, { args: ['--standalone'] });
  for (const [alias, profile] of Object.entries({ ann: 'General', bob: 'General', cy: 'Reviewer' })) {
    await peer.launch({ name: `${alias}-pc`, alias, profile });
  }
  const page = await openPage(t, peer.page);
  await shows(page, '#agents .badge', ['Shared', 'Shared', 'Shared']);
  return page;
}

/** Sends a prompt into an emptied view, and gives the messages once the turns have ended. */
async function converse(page, prompt, turns) {
  await press(page, 'Clear');
  await send(page, prompt);
  await sees(async () => (await messages(page)).length, 1 + turns);
  await shows(page, '#status', 'Done.');
  return messages(page);
}

test('a guarded room is found and joined, and its loss is shown', async (t) => {
  const hub = await startHub(t, {
    args: ['--room', 'Lobby:1', '--room', `${hostile}:2`],
    env: { TALLOWICK_AUTH_2: 'ada:secret' },
  });
  const page = await openPage(t, (await startConsole(t)).page);
  await press(page, 'Try a demo agent');
  await shows(page, '#agents .badge', 'Private');

  await page.getByText('Join a room', { exact: true }).click();
  await fill(page, { Port: new URL(hub.url).port });
  await press(page, 'Find rooms');
  await page.locator('#room').selectOption(`${hostile} · password needed`);
  await fill(page, { 'User name': 'ada', Password: 'wrong' });
  await press(page, 'Join');
  await shows(page, '#status.bad', /^Access refused/);

  await fill(page, { Password: 'secret' });
  await press(page, 'Join');
  await shows(page, '#roomName', hostile);
  await shows(page, '#agents .badge', 'Shared');
  await assertUsable(page);

  await hub.stop();
  await shows(page, '#offline', 'Offline');
});

test('an address reaches one agent, and a broadcast every shared model', async (t) => {
  const page = await openRoom(t);
  assert.deepEqual(await converse(page, '@BOB-pc, hello', 1), [
    ['You', '@BOB-pc, hello'],
    ['bob', 'DEMO hello'],
  ]);

  await send(page, '@dora hello');
  await shows(page, '#status.bad', /^No agent has that name/);
  assert.equal(await page.locator('#prompt').inputValue(), '@dora hello');

  await press(row(page, '#agents', 'cy-pc'), 'Make private');
  await shows(page, '#agents .badge', ['Shared', 'Shared', 'Private']);
  assert.deepEqual((await converse(page, '@* hello', 2)).sort(), [
    ['You', 'Broadcast · hello'],
    ['ann', 'DEMO hello'],
    ['bob', 'DEMO hello'],
  ]);
});

test('in a dialogue each speaker is given the goal, the replies so far and an instruction', async (t) => {
  const page = await openRoom(t);
  await page.getByRole('tab', { name: 'Chat' }).press('ArrowRight');
  await fill(page, { Rounds: '1' });
  const question =
    'DEMO Bees\n\nAsk your partner one precise question that helps solve this goal. Only ask the question.';
  assert.deepEqual(await converse(page, 'Bees', 2), [
    ['You', 'Dialogue · Bees'],
    ['ann', question],
    ['bob', `DEMO Bees\nann: ${question}\nAnswer the latest question directly and concisely.`],
  ]);

  await press(page, 'Add');
  const [, ...replies] = await converse(page, 'Bees', 3);
  const instructions = replies.map(([, text]) => text.split('\n').at(-1).split(' ', 4).join(' '));
  assert.deepEqual(instructions, ['You are ann. Propose', 'You are bob. Reply', 'You are cy. Check']);
  await assertUsable(page);
});

test('a dialogue goes on past a failed turn', async (t) => {
  const page = await openRoom(t);
  await page.getByRole('tab', { name: 'Dialogue' }).click();
  // The first turn names a model that nobody offers, as when its agent has just left the room.
  const toNobody = (route) => route.continue({ postData: { ...route.request().postDataJSON(), model: 'gone' } });
  await page.route('**/turn', toNobody, { times: 1 });
  await send(page, 'Bees');
  await shows(page, '#status.bad', 'The dialogue ended, but some turns failed.\nann · No provider for gone');
  await shows(page, '#messages article:not(.failed) b', ['You', 'bob', 'ann', 'bob']);
});

test('a role dialogue gives each step the agent that was chosen or that suits it', async (t) => {
  const page = await openRoom(t);
  await page.getByRole('tab', { name: 'Dialogue' }).click();
  await page.getByText('Role dialogue', { exact: true }).click();
  await fill(page, { Message: 'Fix the bug' });
  await press(page, 'Propose from the goal');
  await page.getByLabel('Agent', { exact: true }).first().selectOption('bob · bob-pc');
  await assertUsable(page);

  const [, ...replies] = await converse(page, 'Fix the bug', 4);
  assert.deepEqual(
    replies.map(([author]) => author),
    ['bob', 'ann', 'cy', 'cy'],
  );
  const [first, second] = replies.map(([, text]) => text);
  const instruction = 'Use the previous contributions as context. Perform only your assigned task as Developer.';
  const task = 'Implement the solution.';
  assert.ok(
    second.endsWith(`Fix the bug\n\n1. Planner · bob · bob-pc · Manual\n${first}\n\n${instruction} ${task}`),
    second,
  );
});

test('a task run passes results along its dependencies and merges them', async (t) => {
  const page = await openRoom(t);
  await page.getByRole('tab', { name: 'Tasks' }).click();
  await fill(page, { Goal: 'Choose a pet' });
  await press(page, 'Add module');
  await press(page, 'Add module');
  const module = (number) => page.locator('#modules li').nth(number - 1);
  await fill(module(2), { Task: 'Praise cats' });
  await fill(module(3), { Task: 'Decide', 'Depends on modules': '2' });
  await module(3).locator('select').selectOption('bob');
  // The dependency follows its module, which becomes the first.
  await press(module(1), 'Remove');
  await page.getByLabel('Merge the results').check();
  await press(page, 'Run');

  await shows(page, '#results article:not(.pending) b', ['Module 1 · ann-pc', 'Module 2 · bob-pc', 'Result · ann-pc']);
  const [[, praise], [, decision]] = await messages(page, '#results');
  assert.match(praise, /Praise cats/);
  assert.ok(decision.includes(JSON.stringify(praise)), decision);
  await assertUsable(page);

  await page.locator('#mode').selectOption('auto');
  await press(page, 'Run');
  await shows(page, '#status.bad', 'Planning requires a live model');
});

test('a planned run shows the plan, its modules and their merge', async (t) => {
  const hub = await startHub(t);
  const modules = [[], [1]].map((deps) => ({ model: 'live', prompt: 'Think', deps }));
  const room = await joinRoom(t, hub);
  await room.playWorker('attic', 'live', ({ structured }) => (structured ? JSON.stringify({ modules }) : 'Cats'));
  const peer = await startConsole(t);
  await peer.join(hub, 1);

  const page = await openPage(t, peer.page);
  await page.getByRole('tab', { name: 'Tasks' }).click();
  await page.locator('#mode').selectOption('auto');
  await fill(page, { Goal: 'Choose a pet' });
  await press(page, 'Run');
  const titles = ['Plan', 'Module 1', 'Module 2', 'Result'].map((title) => `${title} · attic`);
  await shows(page, '#results article:not(.pending) b', titles);
  await shows(page, '#status', 'Done.');
});
