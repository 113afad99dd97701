import assert from 'node:assert/strict';
import { test } from 'node:test';

import { password, setupCode, sha256, startAccountsHub, usernameOf } from '../support/accounts.mjs';
import { call } from '../support/program.mjs';

const firstUser = { username: usernameOf('root'), password, code: setupCode, device: 'PC' };

test('set-up needs the credential, works once, and signs the root user in', async (t) => {
  const hub = await startAccountsHub(t, { env: { TALLOWICK_SETUP_DIGEST: sha256(setupCode).toUpperCase() } });
  for (const [change, outcome] of [
    [{ device: ' ', code: 'wrong' }, '400 badInput'],
    [{ code: 'wrong', password: 'short' }, '401 invalidLogin'],
    [{ password: 'short' }, '400 passwordRules'],
    [{ username: 'root' }, '400 badInput'],
  ]) {
    assert.equal(await hub.outcome('setup', { ...firstUser, ...change }), outcome, JSON.stringify(change));
  }

  const root = await hub.setUp();
  const { text } = await hub.post('info', {}, root.token);
  assert.equal(
    text.replace(/\b(\d{4}-)?\d\d-\d\d \d\d:\d\d/g, 'TIME'),
    JSON.stringify({
      audit: [{ actor: root.username, at: 'TIME', event: 'login', target: null }],
      avatar: null,
      email: null,
      members: [],
      mqtt: hub.mqttPort,
      name: root.username,
      role: 'root',
      room: 1,
      rooms: [
        { id: 1, kind: 'personal', name: `@${root.username}`, role: 'owner' },
        { id: 2, kind: 'public', name: 'Commons', role: 'owner' },
      ],
      sessions: [{ device: 'PC', expires: 'TIME', id: 1, jobs: 0, user: root.username }],
      sid: 1,
      uid: 1,
      username: root.username,
      users: [{ enabled: true, id: 1, role: 'root', username: root.username }],
    }),
  );
  assert.equal(
    await hub.sql("SELECT encode(digest,'hex'),expires_at-issued_at FROM tw_sessions"),
    `${sha256(root.token)}|12:00:00`,
  );
  assert.equal(await hub.outcome('setup', { ...firstUser, username: usernameOf('second') }), '403 denied');
});

test('no credential sets up a hub that was given no digest, or an empty one', async (t) => {
  const unset = await startAccountsHub(t, { env: { TALLOWICK_SETUP_DIGEST: undefined } });
  const empty = await startAccountsHub(t, { cluster: unset.cluster, env: { TALLOWICK_SETUP_DIGEST: '' } });
  for (const hub of [unset, empty]) {
    assert.equal(await hub.outcome('setup', { ...firstUser, code: '' }), '401 invalidLogin');
  }
});

test('sign-in', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  const login = (fields) => hub.outcome('login', { password, device: 'PC', ...fields });

  await t.test('takes the name in any case, and reuses the device', async () => {
    const first = await hub.addUser('ada');
    const second = await hub.login('  ADA@Example.ORG\n');
    assert.equal(second.uid, first.uid);
    assert.notEqual(second.sid, first.sid);
    assert.equal(await hub.sql(`SELECT count(*) FROM tw_devices WHERE user_id=${first.uid}`), '1');
  });

  await t.test('refuses with a code that tells nothing of the user', async () => {
    const { username } = await hub.addUser('bob');
    const disabled = await hub.addUser('eve');
    await root.act('disable', { target: disabled.uid });
    for (const [fields, outcome] of [
      [{ username, password: `${password}!` }, '401 invalidLogin'],
      [{ username: usernameOf('nobody') }, '401 invalidLogin'],
      [{ username: disabled.username }, '401 invalidLogin'],
      [{ username: "x' OR true --" }, '401 invalidLogin'],
      [{ username: `${username}\0more` }, '503 dbError'],
      [{ username, password: 'x'.repeat(513) }, '400 passwordRules'],
      [{ username, device: 'd'.repeat(65) }, '400 badInput'],
      [{ username: 'u'.repeat(80) }, '400 badInput'],
    ]) {
      assert.equal(await login(fields), outcome, JSON.stringify(fields));
    }
  });

  await t.test('counts every attempt against the name, and against nothing else', async () => {
    const user = await hub.addUser('carl');
    const room = await root.createRoom('Vault', 'protected');
    for (const username of [`u:${user.uid}`, `r:${user.uid}`, ' CARL@example.org']) {
      await Promise.all(Array.from({ length: 8 }, () => login({ username, device: '' })));
      assert.equal(await login({ username: username.trim().toLowerCase() }), '429 slowDown');
    }
    await user.join(room);
    await user.act('changePassword', { old: password, password });
  });
});

test('a session', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();

  await t.test('is found only by its exact bearer token', async () => {
    for (const authorization of ['', `bearer ${root.token}`, `Bearer  ${root.token}`, `Bearer ${'0'.repeat(64)}`]) {
      const { status, headers, text } = await call(`${hub.url}/v1/accounts`, {
        body: { action: 'info' },
        headers: { authorization },
      });
      assert.deepEqual([status, headers.get('content-type'), text], [401, 'text/plain; charset=utf-8', 'expired']);
    }
    assert.equal(await hub.outcome('Info', {}, '0'.repeat(64)), '401 expired');
    assert.equal(await root.outcome('Info'), '400 badInput');
  });

  await t.test('ends at logout and when its time is up', async () => {
    const [leaving, ageing] = [await hub.addSession(root), await hub.addSession(root)];
    assert.deepEqual(await leaving.act('logout'), {});
    await hub.sql(`UPDATE tw_sessions SET expires_at=now() WHERE id=${ageing.sid}`);
    for (const session of [leaving, ageing]) {
      for (const action of ['info', 'profile', 'createUser', 'transcript']) {
        assert.equal(await session.outcome(action), '401 expired');
      }
      assert.equal(await root.outcome('revoke', { target: session.sid }), '400 badInput');
    }
  });

  await t.test('is not reached by a request that the route cannot read', async () => {
    const status = async (body, type = 'application/json', method = 'POST') =>
      (await fetch(`${hub.url}/v1/accounts`, { method, headers: { 'content-type': type }, body })).status;
    assert.equal(await status('{}'.padEnd(524_288)), 401);
    assert.equal(await status('{}'.padEnd(524_289)), 413);
    assert.equal(await status('{}', 'text/plain'), 415);
    assert.equal(await status('{'), 400);
    assert.equal(await status('{"room":"1"}'), 422);
    assert.equal(await status(undefined, 'application/json', 'GET'), 405);
  });
});
