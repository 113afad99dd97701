import assert from 'node:assert/strict';
import { test } from 'node:test';

import { chat, connect, replyOf, startConsole } from '../support/console.mjs';
import { call, eventually, freePort, startHub } from '../support/program.mjs';
import { abandonable, scriptedServer } from '../support/scripted_server.mjs';

const startTwoRooms = (t) =>
  startHub(t, { args: ['--room', 'Open:1', '--room', 'Locked:2'], env: { TALLOWICK_AUTH_2: 'ann:secret' } });
const ann = { user: 'ann', password: 'secret' };

/** The instances that the hub lists in a room. */
async function listed(hub, room) {
  const { json: bearer } = await call(`${hub.url}/v1/${room}/join`, { body: ann });
  return (await call(`${hub.url}/v1/${room}/nodes`, { bearer })).json.map(({ info }) => info.instance);
}

const instances = async (peer) => (await peer.status()).local.map(({ info }) => info.instance);

test('an agent is launched, unshared, edited, shared and removed', async (t) => {
  const hub = await startTwoRooms(t);
  const peer = await startConsole(t, { args: ['--directory', hub.address, '--room-id', 1] });
  const alpha = await peer.launch({ name: 'alpha', slots: 2 });
  const { profile, ...announced } = alpha;
  const { presets, ...status } = await peer.status();
  assert.equal(
    presets.map(({ engine }) => engine).join(),
    'Embedded,Ollama,LMStudio,OpenAI,OpenAICloud,Claude,Gemini,Demo',
  );
  const config = {
    alias: '',
    endpoint: '127.0.0.1:0',
    engine: 'Demo',
    model: 'demo',
    name: 'alpha',
    profile,
    slots: 2,
  };
  assert.deepEqual(status, {
    bridge: false,
    files: [],
    hub: hub.address,
    managed: false,
    mqtt: hub.mqttPort,
    online: true,
    protected: false,
    room: 1,
    roomName: 'Open',
    nodes: [{ info: announced }],
    local: [{ access: 'local', config, info: alpha, integrated: true, shared: true }],
  });

  const beta = await peer.launch({ name: 'beta' });
  assert.equal(await peer.refusal('/launch', { engine: 'Demo', edit: alpha.instance }), 'Unshare before editing');
  assert.equal(await peer.ok('/change', { instance: alpha.instance, share: false }), true);
  assert.deepEqual(await listed(hub, 1), [beta.instance]);
  assert.equal(await peer.refusal('/change', { instance: alpha.instance, share: true }), 'Not found');

  const [edit] = await instances(peer);
  assert.equal(await peer.refusal('/launch', { engine: 'Demo', name: 'beta', edit }), 'Duplicate name');
  const edited = await peer.launch({ name: 'alpha', alias: 'best', edit });
  assert.deepEqual(await instances(peer), [edited.instance, beta.instance]);
  assert.deepEqual(await listed(hub, 1), [beta.instance], 'an edit keeps the agent private');

  await peer.ok('/change', { instance: edited.instance, share: true });
  await peer.ok('/change', { instance: edited.instance, share: true });
  await peer.ok('/change', { instance: beta.instance });
  assert.deepEqual([await instances(peer), await listed(hub, 1)], [[edited.instance], [edited.instance]]);
  const neighbour = await startConsole(t, { args: ['--directory', hub.address, '--room-id', 1] });
  assert.equal(replyOf(await neighbour.ok('/turn', chat('best', 'Hi'))), 'DEMO Hi');
});

test('a join takes the shared agents along, and a refused request changes nothing', async (t) => {
  const hub = await startTwoRooms(t);
  const peer = await startConsole(t);
  const shared = await peer.launch({ name: 'shared' });
  const kept = await peer.launch({ name: 'kept' });
  await peer.ok('/change', { instance: kept.instance, share: false });
  assert.equal(await peer.refusal('/change', { instance: kept.instance, share: true }), 'Choose a room');
  assert.deepEqual(
    (await peer.ok('/rooms', connect(hub))).map(({ name }) => name),
    ['Open', 'Locked'],
  );

  await peer.join(hub, 1);
  assert.deepEqual(await listed(hub, 1), [shared.instance]);
  const before = await peer.status();
  for (const [route, body, reason] of [
    ['/join', connect(hub), /^Choose a room$/],
    ['/join', connect(hub, 3), /^Unknown room$/],
    ['/join', connect(hub, 2, { user: 'ann', password: 'guess' }), /401/],
    ['/join', { ...connect(hub, 1), host: 'not a host' }, /^Enter a DNS name/],
    ['/join', { ...connect(hub, 1), port: await freePort() }, /refused/],
    ['/launch', { engine: 'Demo', name: 'kept' }, /^Duplicate name$/],
    ['/launch', { engine: 'Demo', edit: 'nobody' }, /^Not found$/],
    ['/launch', { engine: 'Demo', edit: kept.instance, slots: 65 }, /^Invalid model or slot count$/],
    ['/launch', { engine: 'Claude', edit: kept.instance }, /^signInRequired$/],
  ]) {
    assert.match(await peer.refusal(route, body), reason);
    assert.deepEqual(await peer.status(), before);
  }

  await peer.join(hub, 2, ann);
  const [moved, stayed] = await instances(peer);
  assert.notEqual(moved, shared.instance);
  assert.deepEqual([await listed(hub, 1), await listed(hub, 2), stayed], [[], [moved], kept.instance]);
  assert.equal((await peer.status()).protected, true);
});

test('when the hub has gone, local agents still start and answer', async (t) => {
  const hub = await startTwoRooms(t);
  const peer = await startConsole(t, { args: ['--directory', hub.address, '--room-id', 1] });
  await hub.stop();
  assert.match(await peer.refusal('/v1/models'), /refused|reset|closed/);

  await peer.launch();
  await peer.process.output(/^Agent remains private: .+\n/);
  const { online, nodes, local } = await peer.status();
  assert.deepEqual([online, nodes, local[0].shared], [false, [], false]);
  assert.equal(replyOf(await peer.ok('/turn', chat('demo', 'Hi'))), 'DEMO Hi');
});

test('a provider key is asked for, kept across an edit, and never shown', async (t) => {
  const peer = await startConsole(t, { env: { OPENAI_API_KEY: 'key-of-the-environment', GEMINI_API_KEY: '  ' } });
  for (const [engine, api, method] of [
    ['OpenAICloud', true, 'apiKey'],
    ['Gemini', true, 'signInRequired'],
    ['Claude', true, 'signInRequired'],
    ['Codex', false, 'signInRequired'],
    ['Ollama', false, 'local'],
  ]) {
    assert.deepEqual(await peer.ok('/auth', engine), { api, login: false, method });
  }
  assert.equal(await peer.refusal('/login', 'Gemini'), 'cliMissing');

  const first = await peer.launch({ engine: 'Claude', api_key: 'key-that-was-typed' });
  const { instance: edit } = await peer.launch({ engine: 'Claude', edit: first.instance });
  assert.equal(await peer.refusal('/launch', { engine: 'Gemini', edit }), 'signInRequired');
  assert.equal(await peer.refusal('/launch', { engine: 'Claude', edit, api_key: 'a b' }), 'Invalid API key format');
  await peer.launch({ engine: 'OpenAICloud' });
  const { text, json } = await peer.call('/status');
  assert.deepEqual(
    json.local.map(({ access }) => access),
    ['apiKey', 'apiKey'],
  );
  assert.doesNotMatch(text, /key-/);
});

test('an abandoned launch frees the console, and an agent of a local server stays private', async (t) => {
  const ollama = await scriptedServer(t);
  const peer = await startConsole(t, { args: ['--standalone'] });
  const settings = { engine: 'Ollama', name: 'llama', model: 'm', endpoint: ollama.address };

  const hangUp = abandonable((options) => peer.call('/launch', settings, options));
  const warmUp = await ollama.next();
  hangUp();
  await warmUp.closed;
  assert.deepEqual(await instances(peer), []);

  const launch = peer.launch(settings);
  (await ollama.next()).answer({});
  const { instance } = await launch;
  assert.equal(await peer.refusal('/change', { instance, share: true }), 'External endpoints are private');
  const { local, nodes } = await peer.status();
  assert.deepEqual([local[0].integrated, local[0].shared, nodes], [false, false, []]);
  assert.doesNotMatch(peer.process.stderr, /private/);
});

test('a move that has begun is finished although its client hangs up', async (t) => {
  const hub = await startTwoRooms(t);
  // A directory in front of the hub's broker, which lets the test hold the agent's departure.
  const old = await scriptedServer(t);
  const peer = await startConsole(t);
  const joining = peer.join(old, 9);
  (await old.next()).answer([{ name: 'Old', id: 9, mqtt_port: hub.mqttPort, protected: false }]);
  (await old.next()).answer(JSON.stringify('0'.repeat(64)));
  await joining;
  const launch = peer.launch();
  (await old.next()).answer(true);
  await launch;

  const hangUp = abandonable((options) => peer.call('/join', connect(hub, 1), options));
  await eventually(async () => (await old.next()).url === '/v1/9/leave');
  hangUp();
  const { roomName, local } = await peer.status();
  assert.deepEqual([roomName, await listed(hub, 1)], ['Open', [local[0].info.instance]]);
});

test('launches, joins and turns run side by side', async (t) => {
  const hub = await startTwoRooms(t);
  const peer = await startConsole(t);
  await peer.launch({ slots: 8 });
  const times = async (count, step) => {
    for (let round = 0; round < count; ++round) await step(round);
  };
  const talk = (name) =>
    times(8, async (round) => {
      const prompt = `${name} ${round}`;
      assert.equal(replyOf(await peer.ok('/turn', chat('demo', prompt))), `DEMO ${prompt}`);
    });

  await Promise.all([
    times(6, (round) => peer.join(hub, 1 + (round % 2), ann)),
    times(6, (round) => peer.launch({ alias: `model-${round}` })),
    times(20, () => Promise.all([peer.status(), peer.ok('/v1/models'), peer.feed()])),
    ...['a', 'b', 'c'].map(talk),
  ]);
  const all = await instances(peer);
  assert.deepEqual([all.length, (await listed(hub, 2)).sort()], [7, all.sort()]);
  const { lines, pending } = await peer.feed();
  assert.deepEqual([lines.length, pending], [24, []]);
});
