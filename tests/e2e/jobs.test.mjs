import assert from 'node:assert/strict';
import http from 'node:http';
import net from 'node:net';
import { pipeline } from 'node:stream';
import { buffer } from 'node:stream/consumers';
import { test } from 'node:test';
import { eventually, listen, run, startHub } from '../support/program.mjs';
import { joinRoom } from '../support/room.mjs';
import { randomId, seal } from '../support/room_jobs.mjs';

const mock = ['--mock', '--model', 'm'];
const demoAnswer = (node, prompt) => ({ failed: false, node, text: `DEMO ${prompt}`, mock: true });
const printed = (value) => ({ status: 0, signal: null, stdout: `${JSON.stringify(value, null, 2)}\n`, stderr: '' });
const ask = (hub, ...prompts) => run(['--directory', hub.address, 'run', '--model', 'm', ...prompts]);

/** Stands between a client and the hub's two ports. It notes where connections come from, and can cut the broker's. */
async function startFront(t, hub) {
  const front = { sources: new Set(), brokerLinks: [], isCut: false };
  const mqttPort = await listen(
    t,
    net.createServer((link) => {
      front.sources.add(`broker ${link.remoteAddress}`);
      front.brokerLinks.push(link);
      if (front.isCut) link.destroy();
      else pipeline(link, net.connect(hub.mqttPort, '127.0.0.1'), link, () => {});
    }),
  );
  const forward = async (request, response) => {
    front.sources.add(`directory ${request.socket.remoteAddress}`);
    const { method, headers } = request;
    const forwarded = http.request(hub.url + request.url, { method, headers }, async (answer) => {
      const body = String(await buffer(answer)).replace(`"mqtt_port":${hub.mqttPort}`, `"mqtt_port":${mqttPort}`);
      response.writeHead(answer.statusCode).end(body);
    });
    request.pipe(forwarded.on('error', () => response.destroy()));
  };
  front.address = `127.0.0.1:${await listen(t, http.createServer(forward))}`;
  return front;
}

test('demo answers two prompts through two workers of its own directory', async () => {
  const outcome = await run(['--directory', 'unused.invalid', 'demo']);
  assert.match(outcome.stderr, /^Directory 127\.0\.0\.1:\d+\n$/);
  assert.deepEqual({ ...outcome, stderr: '' }, printed([demoAnswer('alpha', 'first'), demoAnswer('beta', 'second')]));
});

test('32 prompts through a worker of 4 slots are all answered, once each and in order', async (t) => {
  const hub = await startHub(t);
  const room = await joinRoom(t, hub);
  const node = await room.startNode('solo', ['--mock', '--model', 'unused', '--alias', 'm', '--slots', 4]);
  const { instance } = node.registration;
  assert.deepEqual(node.registration, {
    name: 'solo',
    model: 'm',
    slots: 4,
    busy: 0,
    engine: 'Demo',
    mock: true,
    instance,
  });
  const results = [];
  await room.subscribe(room.topic('result', '+'), (result) => results.push(result));

  const prompts = Array.from({ length: 32 }, (_, index) => `«${index}» "a,b"\n`);
  assert.deepEqual(await ask(hub, ...prompts), printed(prompts.map((prompt) => demoAnswer('solo', prompt))));
  await eventually(() => results.filter(Boolean).length >= 32);
  assert.equal(results.filter(Boolean).length, 32);
  assert.equal((await node.stop()).stderr, '');
});

test('node and run say why they fail', async (t) => {
  const hub = await startHub(t);
  const tooMany = Array(33).fill('p');
  for (const [args, message] of [
    [['node', '--name', 'n', '--model', 'm'], 'External endpoints are private'],
    [['node', '--name', 'n/1', ...mock], 'Invalid instance name'],
    [['node', '--name', 'n', ...mock, '--source-ip', '127.0.0.2', '--room-id', 2], 'Unknown room'],
    [
      ['node', '--name', 'n', ...mock, '--source-ip', '::1'],
      `request to ${hub.url}/v1/rooms failed: No matching address`,
    ],
    [['run', '--model', 'm', ...tooMany], 'Use 1 to 32 modules'],
    [['run', '--model', 'm', 'p', ' '], 'Module 2 incomplete'],
    [['run', '--model', 'm', '--plan', 'one', 'two'], 'Expected a single goal'],
  ]) {
    const { status, stdout, stderr } = await run(['--directory', hub.address, ...args]);
    assert.deepEqual([status, stdout, stderr], [1, '', `Error: ${message}\n`]);
  }
  assert.deepEqual(await ask(hub, 'p'), {
    ...printed([{ failed: true, node: '', text: 'No provider for m', mock: false }]),
    status: 1,
    stderr: 'Error: Task failed\n',
  });
});

test('a worker drops replayed, stale and wrongly sealed jobs, and answers a faulty task with its fault', async (t) => {
  const room = await joinRoom(t, await startHub(t));
  const node = await room.startNode('solo', [...mock, '--slots', 64]);
  const { instance } = node.registration;
  const results = [];
  const client = await room.subscribe(room.topic('result', '+'), (result) => results.push(result));

  const topic = room.topic('task', instance);
  const now = Math.floor(Date.now() / 1000);
  const job = (prompt, { ticket = randomId(), issued = now, key = room.token, sealedFor = topic, ...task } = {}) =>
    seal(key, sealedFor, { ticket, task: { model: 'm', prompt, structured: false, instance, ...task }, issued });
  const ticket = randomId();
  const original = job('original', { ticket });
  const altered = job('altered');
  altered[30] ^= 1;
  for (const message of [
    original,
    original,
    job('ticket used again', { ticket }),
    job('stale', { issued: now - 121 }),
    job('from the future', { issued: now + 1000 }),
    job('malformed ticket', { ticket: 'x'.repeat(32) }),
    job('another key', { key: randomId() + randomId() }),
    job('another topic', { sealedFor: room.topic('task', randomId()) }),
    altered,
    seal(room.token, topic, { ticket: randomId() }),
    Buffer.from('short'),
    job('another model', { model: 'other' }),
    job(' \n'),
    job('last'),
  ]) {
    await client.publishAsync(topic, message, { qos: 1 });
  }

  // The engine takes equally long for each, so whatever got through has been answered before the last.
  await eventually(() => results.some((result) => result.text === 'DEMO last'));
  const fault = (text) => ({ failed: true, node: '', text, mock: false });
  assert.deepEqual(
    new Set(results),
    new Set([
      demoAnswer('solo', 'original'),
      fault('Instance mismatch'),
      fault('Invalid prompt'),
      demoAnswer('solo', 'last'),
    ]),
  );
  assert.equal((await node.stop()).stderr, '');
});

test('a worker comes back in silence after its broker connection is cut, and still knows a replay', async (t) => {
  const hub = await startHub(t);
  const room = await joinRoom(t, hub);
  const front = await startFront(t, hub);
  const node = await room.startNode('solo', [...mock, '--slots', 2], { directory: front.address });
  const topic = room.topic('task', node.registration.instance);
  const jobs = [];
  await room.subscribe(topic, (work) => jobs.push(work));
  assert.deepEqual(await ask(hub, 'before'), printed([demoAnswer('solo', 'before')]));

  front.isCut = true;
  front.brokerLinks.splice(0).forEach((link) => link.destroy());
  await eventually(() => front.brokerLinks.length >= 2, { what: 'two failed attempts to connect' });
  await room.operation('leave', node.registration);
  front.isCut = false;
  assert.deepEqual(await eventually(() => room.registration('solo')), node.registration);

  const results = [];
  const client = await room.subscribe(room.topic('result', '+'), (result) => results.push(result));
  await client.publishAsync(topic, seal(room.token, topic, jobs[0]), { qos: 1 });
  assert.deepEqual(await ask(hub, 'after'), printed([demoAnswer('solo', 'after')]));
  await eventually(() => results.length > 0);
  assert.deepEqual(results, [demoAnswer('solo', 'after')]);

  // Only a heartbeat on the new connection can bring it back once more.
  await room.operation('leave', node.registration);
  await eventually(() => room.registration('solo'));
  assert.equal((await node.stop()).stderr, '');
});

test('with --source-ip, directory and broker see a worker at that address alone', async (t) => {
  const hub = await startHub(t);
  const front = await startFront(t, hub);
  const room = await joinRoom(t, hub);
  await room.startNode('solo', [...mock, '--source-ip', '127.0.0.9'], { directory: front.address });
  assert.deepEqual(await ask(hub, 'p'), printed([demoAnswer('solo', 'p')]));
  assert.deepEqual(front.sources, new Set(['directory 127.0.0.9', 'broker 127.0.0.9']));
});

test('a requester fails at once when the hub dies during its job', async (t) => {
  const hub = await startHub(t);
  const room = await joinRoom(t, hub);
  await room.playWorker('slow', 'm', () => hub.stop().then(() => new Promise(() => {})));
  const { status, stdout, stderr } = await ask(hub, 'p');
  assert.deepEqual([status, stderr], [1, 'Error: Task failed\n']);
  assert.match(JSON.parse(stdout)[0].text, /MQTT broker/);
});
