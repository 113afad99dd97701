// The rules of /targeting.js that have more cases than are worth clicking through.
import assert from 'node:assert/strict';
import test from 'node:test';
import { fill, openPage, press } from '../support/browser.mjs';
import { startConsole } from '../support/console.mjs';

test('the address in front of a prompt', async (t) => {
  const page = await openPage(t, (await startConsole(t)).page);
  const agents = [
    { instance: 'A', model: 'qwen', name: 'attic' },
    { instance: 'B', model: 'qwen', name: 'cellar' },
    { instance: 'C', model: 'qwen large', name: 'loft' },
    { instance: 'D', model: 'caffè', name: 'caffè' },
  ];
  const cases = {
    'mail me @attic': 'plain: mail me @attic',
    ' @ATTIC: hi, you': 'A: hi, you',
    'òloft\nhi': 'C: hi',
    '@qwen large hi': 'C: hi',
    '@caffe\u0300 hi': 'D: hi',
    '@*, hi': 'all: hi',
    '@qwen hi': 'ambiguousAgent',
    '@attics hi': 'unknownAgent',
    '@*hi': 'unknownAgent',
    '@attic :': 'missingGoal',
    '@*': 'missingGoal',
  };
  async function route([prompt, agents]) {
    const { routePrompt } = await import('/targeting.js');
    try {
      const { agent, broadcast, text } = routePrompt(
        prompt,
        agents.map((info) => ({ info })),
      );
      return `${agent?.instance ?? (broadcast ? 'all' : 'plain')}: ${text}`;
    } catch (error) {
      return error.cause;
    }
  }
  for (const [prompt, expected] of Object.entries(cases)) {
    assert.equal(await page.evaluate(route, [prompt, agents]), expected, prompt);
  }
});

test('the steps proposed for a goal', async (t) => {
  const page = await openPage(t, (await startConsole(t)).page);
  await page.getByRole('tab', { name: 'Dialogue' }).click();
  await page.getByText('Role dialogue', { exact: true }).click();
  const cases = {
    'Design an API': 'Planner Developer Tester Reviewer',
    'Una nuova funzionalità': 'Planner Developer Tester Reviewer',
    'Verifica i conti': 'Planner General Tester Reviewer',
    'The latest apple pie': 'Planner General Reviewer',
    'Il verbo appòggiare': 'Planner General Reviewer',
  };
  for (const [goal, expected] of Object.entries(cases)) {
    await fill(page, { Message: goal });
    await press(page, 'Propose from the goal');
    const roles = await page
      .locator('#roles')
      .getByLabel('Profile')
      .evaluateAll((lists) => lists.map(({ value }) => value));
    assert.equal(roles.join(' '), expected, goal);
  }
});
