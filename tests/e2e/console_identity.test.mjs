import assert from 'node:assert/strict';
import { test } from 'node:test';

import { password, startAccountsHub } from '../support/accounts.mjs';
import { chat, connect, replyOf, startConsole } from '../support/console.mjs';
import { freePort, startHub } from '../support/program.mjs';
import { abandonable, scriptedServer } from '../support/scripted_server.mjs';

const command = (action, fields) => ({ command: { action, ...fields } });

async function whereIs(peer) {
  const { managed, room, roomName, protected: isProtected } = await peer.status();
  return [managed, room, roomName, isProtected];
}
const localMode = [false, 0, '', false];

/** Signs in to a scripted hub, with a session that is in no room. */
async function signInTo(hub, peer, token) {
  const signIn = peer.signIn(hub, 'ada', password);
  (await hub.next()).answer({ token });
  (await hub.next()).answer({ room: null });
  await signIn;
}

test('a console signs in, follows its session from room to room, and is signed out when that expires', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  const lab = await root.createRoom('Lab', 'public');
  const vault = await root.createRoom('Vault', 'protected');
  const club = await root.createRoom('Club', 'invite');
  const { username } = await hub.addUser('ada');
  const peer = await startConsole(t);
  await peer.launch({ name: 'alpha' });
  const published = async () => {
    const { local, nodes } = await peer.status();
    assert.deepEqual(
      nodes.map(({ info }) => info.instance),
      local[0].shared ? [local[0].info.instance] : [],
    );
    return local[0].shared && local[0].info.instance;
  };

  const login = await peer.call('/identity', {
    server: hub.address,
    ...command('login', { username, password, device: 'PC' }),
  });
  assert.doesNotMatch(login.text, /[0-9a-f]{64}/, 'the session token stays in the console');
  const { sid, room } = login.json.info;
  assert.deepEqual((await whereIs(peer)).slice(0, 2), [true, room]);
  const instances = [await published()];

  await peer.act('join', { room: vault, password });
  assert.deepEqual(await whereIs(peer), [true, vault, 'Vault', true]);
  instances.push(await published());
  await peer.act('info');
  assert.equal(await published(), instances[1], 'the same room is not entered again');

  await hub.sql(`UPDATE tw_sessions SET room_id=${lab} WHERE id=${sid}`);
  await peer.act('info');
  assert.deepEqual(await whereIs(peer), [true, lab, 'Lab', false]);
  instances.push(await published());
  assert.equal(new Set(instances.filter(Boolean)).size, 3);

  const neighbour = await startConsole(t);
  await neighbour.signIn(hub, root.username, password);
  await neighbour.act('join', { room: lab });
  assert.equal(replyOf(await neighbour.ok('/turn', chat('demo', 'Hi'))), 'DEMO Hi');
  assert.deepEqual(Object.keys(await peer.act('transcript', { room: lab })), ['hasMore', 'lines']);

  await hub.sql(`UPDATE tw_sessions SET expires_at=now()-interval '1 second' WHERE id=${sid}`);
  assert.deepEqual(await peer.act('info'), { signedOut: true });
  assert.deepEqual(
    [await whereIs(peer), await published(), (await peer.status()).hub],
    [localMode, false, hub.address],
  );

  await peer.signIn(hub, root.username, password);
  assert(await published(), 'the wish to share outlasts a session');
  assert.match((await peer.act('invite', { room: club, role: 'user' })).code, /^[0-9a-f]{64}$/);
  assert.deepEqual([await peer.act('logout'), await whereIs(peer)], [{ signedOut: true }, localMode]);
});

test('a refused sign-in leaves the console in its room', async (t) => {
  const hub = await scriptedServer(t);
  const peer = await startConsole(t, { args: ['--standalone'] });
  await peer.launch();
  const before = await peer.status();
  const login = (server = hub.address) => ({ server, ...command('login') });

  for (const [body, answers, expected] of [
    [{ server: hub.address, ...command('setup') }, [], 'denied'],
    [command('info'), [], 'expired'],
    [command('listSets'), [], 'expired'],
    [login(` ${hub.address}`), [], 'Enter a DNS name or IP and optional port'],
    [login(`127.0.0.1:${await freePort()}`), [], 'accountOffline'],
    [login(), [['invalidLogin', 401]], 'invalidLogin'],
    [login(), [['Bad Gateway', 502]], 'accountOffline'],
    [login(), [['a'.repeat(64), 400]], 'accountOffline'],
    [login(), [[{ token: 7 }]], 'accountOffline'],
    [login(), [[{ token: 't' }], ['dbError', 503]], 'dbError'],
  ]) {
    const refusal = peer.refusal('/identity', body);
    for (const [index, answer] of answers.entries()) {
      const request = await hub.next();
      assert.equal(request.headers.authorization, [undefined, 'Bearer t'][index]);
      request.answer(...answer);
    }
    assert.equal(await refusal, expected);
    assert.deepEqual(await peer.status(), before);
  }
});

test('a session must be ended before another room is entered, and ends even when the hub is down', async (t) => {
  const [hub, staticHub, peer] = await Promise.all([scriptedServer(t), startHub(t), startConsole(t)]);
  await signInTo(hub, peer, 'session');
  assert.equal(await peer.refusal('/identity', { server: hub.address, ...command('login') }), 'signOutFirst');
  assert.equal(await peer.refusal('/join', connect(staticHub, 1)), 'signOutFirst');
  assert.deepEqual(await whereIs(peer), [true, 0, '', false]);

  const logout = peer.refusal('/identity', command('logout'));
  (await hub.next()).answer('dbError', 503);
  assert.deepEqual([await logout, await whereIs(peer)], ['localLogout', localMode]);
});

test('the console stays usable during a team run, whose expiry ends only its own session', async (t) => {
  const [hub, peer] = await Promise.all([scriptedServer(t), startConsole(t)]);
  const startRun = async () => ({ outcome: peer.call('/identity', command('runSet')), request: await hub.next() });
  await signInTo(hub, peer, 'old');

  const finished = await startRun();
  finished.request.answer({ steps: [] });
  assert.deepEqual((await finished.outcome).json, { steps: [] });

  const hangUp = abandonable((options) => peer.call('/identity', command('runSet'), options));
  const abandoned = await hub.next();
  hangUp();
  await abandoned.closed;

  const outlived = await startRun();
  const logout = peer.act('logout');
  (await hub.next()).answer({});
  await logout;
  await signInTo(hub, peer, 'new');
  outlived.request.answer('expired', 401);
  assert.deepEqual([(await outlived.outcome).text, (await peer.status()).managed], ['expired', true]);

  const current = await startRun();
  assert.equal(current.request.headers.authorization, 'Bearer new');
  current.request.answer('expired', 401);
  assert.deepEqual([(await current.outcome).json, await whereIs(peer)], [{ signedOut: true }, localMode]);
});
