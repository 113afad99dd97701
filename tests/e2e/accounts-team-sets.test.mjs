import assert from 'node:assert/strict';
import test from 'node:test';

import { startAccountsHub } from '../support/accounts.mjs';
import { fillRoom, register, roomOperation, startWorker } from '../support/room_jobs.mjs';

const steps = [
  { name: 'scout', role: 'Planner', task: ' Find "sources"\n' },
  { name: 'writer', role: 'Developer', task: 'Summarise' },
];

test('team sets are saved and shared', async (t) => {
  const hub = await startAccountsHub(t);
  const { root, ada, bob, eve, moe, guest } = await fillRoom(hub, ['ada', 'bob', 'eve', 'moe', 'guest']);
  // Ada owns the room, Bob may change the set's members, Eve may run it, and Moe moderates the room.
  const room = await ada.createRoom('Studio', 'private');
  for (const session of [root, bob, eve, moe, guest]) {
    await ada.act('grant', { room, username: session.username, role: session === moe ? 'moderator' : 'user' });
  }
  for (const session of [root, ada, bob, eve, moe, guest]) await session.join(room);
  const scout = await register(bob, room);
  await register(bob, room, { name: 'writer' });

  const allowed = ['scout', 'writer'];
  const permissions = [
    { username: bob.username, access: 'PWR' },
    { username: eve.username, access: 'USR' },
  ];
  const set = { room, name: 'Research', steps, allowed, permissions };
  const saved = await ada.act('saveSet', {
    ...set,
    name: ' Research ',
    permissions: [permissions[1], { username: ` ${bob.username.toUpperCase()} `, access: 'PWR' }],
  });
  const target = saved.sets[0].id;
  const listed = (access, fields) => ({ id: target, name: 'Research', access, assigned: access, steps, ...fields });
  const sets = async (session) => (await session.act('listSets', { room })).sets;

  await t.test('each level sees its share', async () => {
    assert.deepEqual(saved, { admin: true, sets: [listed('ADM', { allowed, permissions })] });
    assert.deepEqual(await root.act('listSets', { room }), saved);
    assert.deepEqual(await sets(bob), [listed('PWR', { allowed, permissions: [] })]);
    assert.deepEqual(await sets(eve), [listed('USR', { allowed: [], permissions: [] })]);
    assert.deepEqual(await moe.act('listSets', { room }), { admin: false, sets: [] });
  });

  await t.test('a refused change leaves nothing behind', async () => {
    const { sets: others } = await ada.act('saveSet', { ...set, name: 'other', permissions: [] });
    assert.deepEqual(others.map(({ name }) => name), ['other', 'Research']);
    const store = () => hub.sql('SELECT revision FROM tw_teams ORDER BY id; SELECT count(*) FROM tw_audit');
    const before = await store();

    const elsewhere = await hub.addSession(ada);
    const away = { room: ada.personalRoom };
    const save = (fields) => ['saveSet', { ...set, target, ...fields }];
    const step = (fields) => save({ steps: [steps[0], { ...steps[1], ...fields }] });
    const entry = (fields) => save({ permissions: [permissions[0], { ...permissions[1], ...fields }] });
    const replace = (fields) => ['replaceMember', { room, target, index: 0, name: 'writer', ...fields }];
    const cases = [
      [guest, ['listSets', { room }], '403 denied'],
      [elsewhere, ['listSets', { room }], '403 denied'],
      [elsewhere, save(away), '403 denied'],
      [elsewhere, replace(away), '403 denied'],
      [elsewhere, ['deleteSet', { ...away, target }], '403 denied'],
      [elsewhere, ['runSet', { ...away, target, name: 'Goal' }], '403 denied'],
      [moe, ['runSet', { room, target, name: 'Goal' }], '403 denied'],
      [bob, save(), '403 denied'],
      [bob, ['deleteSet', { room, target }], '403 denied'],
      [ada, save({ name: 'OTHER' }), '409 conflict'],
      [ada, save({ name: 'n'.repeat(81) }), '400 badInput'],
      [ada, save({ steps: [] }), '400 badInput'],
      [ada, save({ steps: Array(7).fill(steps[0]) }), '400 badInput'],
      [ada, save({ allowed: [...allowed, 'offline'] }), '400 badInput'],
      [ada, save({ allowed: [...allowed, 'scout'] }), '400 badInput'],
      [ada, save({ allowed: ['scout'] }), '400 badInput'],
      [ada, step({ task: ' ' }), '400 badInput'],
      [ada, step({ task: 'a\0' }), '400 badInput'],
      [ada, step({ task: 't'.repeat(8193) }), '400 badInput'],
      [ada, entry({ access: 'ADM' }), '400 badInput'],
      [ada, entry({ username: guest.username }), '400 badInput'],
      [ada, entry({ username: bob.username }), '409 conflict'],
      [eve, replace(), '403 denied'],
      [bob, replace({ index: undefined }), '400 badInput'],
      [bob, replace({ index: 2 }), '403 denied'],
      [bob, replace({ name: 'unapproved' }), '403 denied'],
      [bob, replace({ allowed }), '403 denied'],
    ];
    for (const [index, [session, [action, fields], expected]] of cases.entries()) {
      assert.equal(await session.outcome(action, fields), expected, `case ${index}`);
    }
    assert.equal(await store(), before);
    assert.deepEqual(await ada.act('deleteSet', { room, target: others[0].id }), saved);
  });

  await t.test('a member is replaced, and an approved agent stays while it is offline', async () => {
    const replaced = await bob.act('replaceMember', { room, target, index: 1, name: 'scout' });
    assert.deepEqual(replaced.sets[0].steps, [steps[0], { ...steps[1], name: 'scout' }]);

    await roomOperation(bob, room, 'leave', scout);
    const longest = { ...steps[0], task: 't'.repeat(8192) };
    const smaller = { steps: Array(6).fill(longest), allowed: ['scout'], permissions: [] };
    assert.deepEqual((await ada.act('saveSet', { ...set, target, ...smaller })).sets, [listed('ADM', smaller)]);
    assert.deepEqual(await sets(bob), []);
    assert.equal(
      await hub.sql(`SELECT string_agg(event,' ' ORDER BY id) FROM tw_audit
                     WHERE room_id=${room} AND event ~ 'Set|Member'`),
      'saveSet saveSet deleteSet replaceMember saveSet',
    );
  });
});

test('team sets are run', async (t) => {
  const hub = await startAccountsHub(t);
  const { room, root, ada, bob, eve } = await fillRoom(hub, ['ada', 'bob', 'eve']);
  const scout = await startWorker(t, ada, room, { name: 'scout', model: 'small' });
  const writer = await startWorker(t, ada, room, { name: 'writer', model: 'large', reply: () => 'Done' });
  const permissions = [{ username: bob.username, access: 'USR' }];
  const set = { room, name: 'Research', steps, allowed: ['scout', 'writer'], permissions };
  const target = (await root.act('saveSet', set)).sets[0].id;
  const run = { room, target, name: ' A goal ' };

  await t.test('each agent sees the goal, the replies before its own and its task', async () => {
    scout.reply = () => 'Two\nlines';
    assert.deepEqual(await bob.act('runSet', run), {
      replies: [
        { name: 'scout', text: 'Two\nlines' },
        { name: 'writer', text: 'Done' },
      ],
    });
    assert.deepEqual(
      [...scout.tasks, ...writer.tasks.splice(0)].map(({ role, model, prompt }) => [role, model, prompt]),
      [
        ['Planner', 'small', 'Goal:\n A goal \nPrior replies:\n\nYour task:\n Find "sources"\n'],
        ['Developer', 'large', 'Goal:\n A goal \nPrior replies:\nscout: Two\nlines\n\nYour task:\nSummarise'],
      ],
    );
  });

  await t.test('whatever goes wrong in one step keeps the next from starting', async () => {
    for (const name of [' ', 'a\0', 'g'.repeat(131_073)]) {
      assert.equal(await bob.outcome('runSet', { ...run, name }), '400 badInput');
    }
    const cases = [
      [() => null, '429 agentBusy'],
      [() => new Error('broken'), '502 agentFailed'],
      [() => 'r'.repeat(262_144), '400 badInput'],
      [() => root.act('saveSet', { ...set, target }), '400 conflict'],
      [() => root.act('replaceMember', { room, target, index: 1, name: 'writer' }), '400 conflict'],
      [() => bob.act('logout'), '401 expired'],
    ];
    for (const [reply, expected] of cases) {
      scout.reply = reply;
      assert.equal(await bob.outcome('runSet', run), expected, String(reply));
    }
    assert.deepEqual(writer.tasks, []);
  });

  await t.test("another owner's agent of the same name never serves a step; its owner's next one does", async (t) => {
    await roomOperation(ada, room, 'leave', scout.info);
    const impostor = await startWorker(t, eve, room, { name: 'scout' });
    await root.act('saveSet', { ...set, target });
    assert.equal(await root.outcome('runSet', run), '404 agentUnavailable');
    assert.deepEqual(impostor.tasks, []);

    await roomOperation(eve, room, 'leave', impostor.info);
    await startWorker(t, ada, room, { name: 'scout', reply: () => 'Back' });
    assert.equal((await root.act('runSet', run)).replies[0].text, 'Back');
  });
});
