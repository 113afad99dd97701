import assert from 'node:assert/strict';
import test from 'node:test';

import { startAccountsHub } from '../support/accounts.mjs';
import { fillRoom, issue, outcomeOf, randomId, register, registration, roomOperation } from '../support/room_jobs.mjs';

test('room operations', async (t) => {
  const hub = await startAccountsHub(t);
  const { room, root, ada, bob, guest } = await fillRoom(hub, ['ada', 'bob', 'guest']);
  const outcome = async (session, operation, body, at = room) =>
    outcomeOf(await roomOperation(session, at, operation, body));
  const names = async () => (await roomOperation(guest, room, 'nodes')).json.map(({ info }) => info.name);
  const emptyRoom = () => hub.sql('UPDATE tw_agents SET online=false');

  await t.test('list workers by name, with profiles only on request, and renew only load and profile', async () => {
    assert.deepEqual(await names(), []);
    const writer = await register(bob, room, { name: 'writer', slots: 2 });
    const scout = await register(ada, room, { profile: 'Tester' });
    await register(bob, room, { ...writer, name: 'other', model: 'other', slots: 9, busy: 1, profile: 'Planner' });

    const listed = await roomOperation(guest, room, 'nodes', undefined, { 'x-tallowick-profile': '1' });
    assert.deepEqual(listed.json, [
      { info: scout, owner: ada.username, device: 'PC' },
      { info: { ...writer, busy: 1, profile: 'Planner' }, owner: bob.username, device: 'PC' },
    ]);
    assert.doesNotMatch((await roomOperation(guest, room, 'nodes')).text, /profile/);

    assert.equal((await roomOperation(ada, room, 'leave', writer)).text, 'null');
    assert.deepEqual(await names(), ['scout', 'writer'], "nobody withdraws another's worker");
    await roomOperation(bob, room, 'leave', writer);
    await hub.sql(`UPDATE tw_agents SET last_seen=now()-interval '12 seconds' WHERE name='scout'`);
    assert.deepEqual(await names(), []);
  });

  await t.test('refuse strangers, guests and bad bodies', async () => {
    const worker = await register(ada, room);
    const grant = { instance: worker.instance, ticket: randomId() };
    const cases = [
      [{ hub, token: '0'.repeat(64) }, 'nodes', undefined, '401 expired'],
      [await hub.addSession(ada), 'nodes', undefined, '403 denied'],
      [guest, 'register', registration({ name: 'new' }), '403 denied'],
      [guest, 'issue', grant, '403 denied'],
      [bob, 'register', { name: 'new' }, '400 badInput'],
      [bob, 'register', registration({ name: 'new', engine: 'e'.repeat(65) }), '400 badInput'],
      [bob, 'leave', registration({ busy: 2 }), '400 badInput'],
      [bob, 'register', registration(), '400 conflict'],
      [bob, 'register', { ...worker, name: 'new' }, '400 conflict'],
      [bob, 'issue', { ...grant, ticket: 'g'.repeat(32) }, '400 badInput'],
      [bob, 'issue', { ...grant, instance: randomId() }, '403 denied'],
      [ada, 'other', grant, '403 denied'],
      [ada, 'other', {}, '400 badInput'],
    ];
    for (const [index, [session, operation, body, expected]] of cases.entries()) {
      assert.equal(await outcome(session, operation, body), expected, `case ${index}`);
    }
    assert.match(await outcome(ada, 'nodes', {}), /^405/);
    assert.match(await outcome(ada, 'nodes', undefined, 65536), /^400/);
    assert.match(await outcome(ada, 'register', 'x'.repeat(16_383)), /^413/);
    assert.deepEqual(await names(), ['scout']);
  });

  await t.test('a worker cannot come back under a name that another has taken meanwhile', async () => {
    await emptyRoom();
    const first = await register(bob, room);
    await roomOperation(bob, room, 'leave', first);
    await register(ada, room);
    assert.equal(await outcome(bob, 'register', { ...first, name: 'harmless' }), '400 conflict');
    assert.deepEqual(await names(), ['scout']);
  });

  await t.test("a job's key goes once, to its own worker, while its requester is in the room", async () => {
    await emptyRoom();
    const { instance } = await register(ada, room);
    const sibling = await register(ada, room, { name: 'sibling' });
    const { ticket, key } = await issue(bob, room, instance);
    assert.match(key, /^[0-9a-f]{64}$/);
    assert.equal(await outcome(root, 'issue', { instance, ticket }), '400 conflict');

    assert.equal(await outcome(bob, 'claim', { instance, ticket }), '403 denied');
    assert.equal(await outcome(ada, 'claim', { instance: sibling.instance, ticket }), '403 denied');
    assert.equal((await roomOperation(ada, room, 'claim', { instance, ticket })).json, key);
    assert.equal(await outcome(ada, 'claim', { instance, ticket }), '403 denied');

    const next = await issue(bob, room, instance);
    assert.notEqual(next.key, key);
    await bob.join(bob.personalRoom);
    assert.equal(await outcome(ada, 'claim', { instance, ticket: next.ticket }), '403 denied');
    await bob.join(room);
    assert.equal(await outcome(ada, 'claim', { instance, ticket: next.ticket }), '403 denied');
  });

  await t.test('a session gets 60 tickets a minute, refused ones included', async () => {
    const { instance } = await register(root, room, { name: 'counted' });
    const earlier = (count, age) =>
      hub.sql(`INSERT INTO tw_jobs(requester_id,agent_id,created_at)
               SELECT ${ada.sid},(SELECT min(id) FROM tw_agents),now()-interval '${age}'
               FROM generate_series(1,${count})`);
    await earlier(5, '1 minute');
    await earlier(58, '0 seconds');
    const { ticket } = await issue(ada, room, instance);
    assert.equal(await outcome(ada, 'issue', { instance, ticket }), '400 conflict');
    assert.equal(await outcome(ada, 'issue', { instance, ticket: randomId() }), '429 slowDown');
    await issue(bob, room, instance);
  });
});
