import assert from 'node:assert/strict';
import { once } from 'node:events';
import { readFileSync } from 'node:fs';
import https from 'node:https';
import test from 'node:test';

import { password, setupCode, startAccountsHub, usernameOf } from '../support/accounts.mjs';
import { call, temporaryFolder, writeCertificate } from '../support/program.mjs';
import { connectBroker, fillRoom, outcomeOf, register, startWorker } from '../support/room_jobs.mjs';

const ownPage = { 'x-tallowick': 'portal' };
const setUp = { action: 'setup', username: usernameOf('root'), password, code: setupCode };
const cleared = 'tallowick_local=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0';

/** What `call` gives, with the `cookie` that the answer sets. */
async function portal(hub, route, body, cookie = '') {
  const answer = await call(`${hub.url}/v1/portal${route}`, { body, headers: { ...ownPage, cookie } });
  assert.equal(answer.headers.get('cache-control'), 'no-store');
  return { ...answer, cookie: answer.headers.get('set-cookie') };
}

test("the portal serves only the hub's own page", async (t) => {
  const hub = await startAccountsHub(t);
  const { token } = await hub.setUp();
  const cases = [
    [{}, 403],
    [{ 'x-tallowick': 'Portal' }, 403],
    [{ ...ownPage, 'sec-fetch-site': 'same-site' }, 403],
    [{ ...ownPage, authorization: `Bearer ${token}` }, 403],
    [{ ...ownPage, 'sec-fetch-site': 'same-origin' }, 405],
  ];
  for (const route of ['', '/nodes', '/ask']) {
    for (const [headers, status] of cases) {
      const answer = await call(`${hub.url}/v1/portal${route}`, { headers });
      assert.deepEqual([answer.status, answer.headers.get('cache-control')], [status, 'no-store']);
    }
  }
  const forged = await call(`${hub.url}/v1/portal`, {
    body: { action: 'logout' },
    headers: { cookie: `tallowick_local=${token}` },
  });
  assert.equal(outcomeOf(forged), '403 denied');
  assert.equal(await hub.root.outcome('info'), 'ok');
});

test('on loopback the session lives in the local cookie, and never in a body', async (t) => {
  const hub = await startAccountsHub(t);
  const first = await portal(hub, '', setUp);
  const [, token] =
    /^tallowick_local=([0-9a-f]{64}); Path=\/; HttpOnly; SameSite=Strict; Max-Age=43200$/.exec(first.cookie);
  assert.deepEqual(Object.keys(first.json), ['code', 'info']);
  assert(!first.text.includes(token));
  assert.equal(await hub.sql('SELECT name FROM tw_devices'), 'Web');

  const cookie = `tallowick_local=${token}`;
  const act = (action, fields, sent = cookie) => portal(hub, '', { action, ...fields }, sent);
  const cookies = [
    [`theme=night;  tallowick_local=${token}0 ; ${cookie} ; tallowick_local=${'0'.repeat(64)}`, 'ok', null],
    [`tallowick_local=${'0'.repeat(64)}; ${cookie}`, '401 expired', cleared],
    [`__Host-tallowick=${token}`, '401 expired', cleared],
  ];
  for (const [sent, ...expected] of cookies) {
    const answer = await act('info', {}, sent);
    assert.deepEqual([outcomeOf(answer), answer.cookie], expected, sent);
  }

  const created = await act('createRoom', { name: 'Club', kind: 'invite' });
  const room = created.json.info.rooms.find(({ name }) => name === 'Club').id;
  assert.match((await act('invite', { room })).json.code, /^[0-9a-f]{64}$/);
  assert.deepEqual(Object.keys((await act('info')).json), ['info']);
  await act('join', { room });
  assert.deepEqual((await act('listSets', { room })).json, { admin: true, sets: [] });

  const steps = [
    ['login', { username: setUp.username, password: 'not the password' }, 401, 'invalidLogin', null],
    ['join', { room: 999 }, 403, 'denied', null],
    ['logout', {}, 200, '{"signedOut":true}', cleared],
    ['transcript', { room }, 401, 'expired', null],
    ['join', { room }, 401, 'expired', cleared],
    ['logout', {}, 200, '{"signedOut":true}', cleared],
  ];
  for (const [action, fields, ...expected] of steps) {
    const answer = await act(action, fields);
    assert.deepEqual([answer.status, answer.text, answer.cookie], expected, action);
  }
});

test('over TLS the cookie is the secure one, and the local one is ignored', async (t) => {
  const cwd = temporaryFolder(t);
  const ca = readFileSync(writeCertificate(cwd, 'IP:127.0.0.1'));
  const hub = await startAccountsHub(t, { host: '[::ffff:127.0.0.1]', cwd });
  async function post(body, cookie = '') {
    const headers = { ...ownPage, cookie, 'content-type': 'application/json' };
    const url = `https://127.0.0.1:${hub.address.split(':').at(-1)}/v1/portal`;
    const request = https.request(url, { method: 'POST', ca, headers });
    const [answer] = await once(request.end(JSON.stringify(body)), 'response');
    return [answer.resume().statusCode, answer.headers['set-cookie']?.join()];
  }

  const [, cookie] = await post(setUp);
  const [, token] =
    /^__Host-tallowick=(\w{64}); Path=\/; HttpOnly; SameSite=Strict; Max-Age=43200; Secure$/.exec(cookie);
  assert.deepEqual(await post({ action: 'info' }, `__Host-tallowick=${token}`), [200, undefined]);
  assert.deepEqual(await post({ action: 'info' }, `tallowick_local=${token}`), [
    401,
    '__Host-tallowick=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0; Secure',
  ]);
});

test("a browser asks the room's agents", async (t) => {
  const hub = await startAccountsHub(t);
  const { room, ada, bob, guest } = await fillRoom(hub, ['ada', 'bob', 'guest']);
  const as = (session, route, body) => portal(hub, route, body, `tallowick_local=${session.token}`);
  const ask = (fields, session = bob) => as(session, '/ask', { model: 'echo', prompt: 'Hello', ...fields });

  const loaded = await startWorker(t, ada, room, { name: 'a-loaded', slots: 2, busy: 1, profile: 'Tester' });
  await register(ada, room, { name: 'c-light', slots: 8, busy: 2 });
  const light = await startWorker(t, ada, room, { name: 'b-light', slots: 4, busy: 1, reply: () => 'Hi' });
  const other = await register(ada, room, { name: 'other', model: 'other' });

  const { json: nodes } = await as(guest, '/nodes', {});
  assert.deepEqual(nodes[0], { info: loaded.info, owner: ada.username, device: 'PC' });
  assert.equal(nodes.length, 4);

  await t.test('the least loaded worker of the model answers, or the one that is named', async () => {
    const prompt = ' é'.padEnd(262_143, '.');
    assert.equal((await ask({ prompt, role: 'Reviewer' })).text, '{"node":"b-light","text":"Hi"}');
    const { instance } = light.info;
    assert.deepEqual(light.tasks, [{ role: 'Reviewer', model: 'echo', prompt, structured: false, instance }]);
    assert.equal((await ask({ instance: loaded.info.instance })).json.node, 'a-loaded');
  });

  await t.test('each failure has its code', async () => {
    const nobody = { token: '' };
    const homeless = await hub.addSession(bob);
    await hub.sql(`UPDATE tw_sessions SET room_id=NULL WHERE id=${homeless.sid}`);
    const cases = [
      [{ prompt: ' \n' }, nobody, '400 badInput'],
      [{ prompt: 'x'.repeat(262_145) }, bob, '400 badInput'],
      [{}, nobody, '401 expired'],
      [{}, homeless, '403 denied'],
      [{}, guest, '403 denied'],
      [{ model: 'unknown' }, bob, '404 agentUnavailable'],
      [{ instance: other.instance }, bob, '404 agentUnavailable'],
    ];
    for (const [index, [fields, session, expected]] of cases.entries()) {
      assert.equal(outcomeOf(await ask(fields, session)), expected, `case ${index}`);
    }
    light.reply = () => null;
    assert.equal(outcomeOf(await ask()), '429 agentBusy');
    light.reply = () => new Error('a detail of the engine');
    assert.equal(outcomeOf(await ask()), '502 agentFailed');
  });

  await t.test('a broker that takes no more connections is a bad gateway', async (t) => {
    await assert.rejects(async () => {
      for (let count = 0; count < 1000; count++) await connectBroker(t, hub);
    });
    assert.equal(outcomeOf(await ask()), '502 agentUnavailable');
  });
});
