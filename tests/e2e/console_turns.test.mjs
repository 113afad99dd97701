import assert from 'node:assert/strict';
import { once } from 'node:events';
import net from 'node:net';
import { test } from 'node:test';
import OpenAI from 'openai';

import { chat, replyOf, startConsole } from '../support/console.mjs';
import { eventually, startHub } from '../support/program.mjs';
import { abandonable, scriptedServer } from '../support/scripted_server.mjs';

const said = (author, text) => ({ author, text, skipped: false });
const skipped = (author) => ({ author, text: '', skipped: true });

/** Launches an agent of the model "live", and gives the server behind it. */
async function launchLiveAgent(t, peer) {
  const ollama = await scriptedServer(t);
  const launch = peer.launch({ engine: 'Ollama', name: 'llama', model: 'live', endpoint: ollama.address });
  (await ollama.next()).answer({});
  await launch;
  return ollama;
}

test('the OpenAI client lists the models and talks to local and remote agents', async (t) => {
  const hub = await startHub(t);
  const inRoom = { args: ['--directory', hub.address, '--room-id', 1] };
  const [peer, neighbour] = await Promise.all([startConsole(t, inRoom), startConsole(t, inRoom)]);
  await Promise.all([peer.launch({ name: 'near' }), neighbour.launch({ name: 'far', alias: 'abroad' })]);
  await neighbour.launch();
  const client = new OpenAI({ baseURL: `${peer.url}/v1`, apiKey: peer.token, maxRetries: 0 });

  const models = ['abroad', 'demo'].map((id) => ({ id, object: 'model', owned_by: 'tallowick' }));
  assert.deepEqual((await client.models.list()).data, models);

  const messages = ['user', 'assistant', 'user'].map((role, index) => ({ role, content: `line ${index}` }));
  const { id, created, ...completion } = await client.chat.completions.create({ model: 'abroad', messages, seed: 1 });
  const content = 'DEMO user: line 0\nassistant: line 1\nuser: line 2\nassistant:';
  assert.deepEqual(completion, {
    choices: [{ finish_reason: 'stop', index: 0, message: { content, role: 'assistant' } }],
    model: 'abroad',
    node: 'far',
    object: 'chat.completion',
  });
  assert.match(id, /^[0-9a-f]{32}$/);
  assert(Math.abs(created - Date.now() / 1000) < 600);

  for (const [body, message] of [
    [chat('demo', 'Hi', { stream: true }), '400 Expected messages and stream=false'],
    [{ model: 'demo', messages: [] }, '400 Expected messages and stream=false'],
    [chat('other', 'Hi'), '400 No provider for other'],
  ]) {
    await assert.rejects(client.chat.completions.create(body), { message });
  }
  assert.deepEqual((await peer.feed()).lines, []);
});

test('a turn can name its agent and its role, and leave the private agents out', async (t) => {
  const peer = await startConsole(t, { args: ['--standalone'] });
  await peer.launch({ name: 'public' });
  const { instance } = await peer.launch({ name: 'second' });
  await peer.ok('/change', { instance: (await peer.launch({ name: 'private' })).instance, share: false });

  const nodeFor = async (more) => (await peer.ok('/turn', chat('demo', 'Hi', more))).node;
  assert.equal(await nodeFor({}), 'private');
  assert.equal(await nodeFor({ shared_only: true }), 'public');
  assert.equal(await nodeFor({ shared_only: true, instance }), 'second');
  assert.match(replyOf(await peer.ok('/turn', chat('demo', 'Hi', { role: 'Planner' }))), /^DEMO Act as a planner/);
});

test("a remote engine's failure is a refusal, not a reply", async (t) => {
  const neighbour = await startConsole(t, { args: ['--standalone'] });
  // The model's name is refused before anything is sent to the provider.
  await neighbour.launch({ engine: 'Gemini', model: 'a/b', api_key: 'key' });
  const peer = await startConsole(t, { args: ['--directory', (await neighbour.status()).hub, '--room-id', 1] });
  assert.equal(await peer.refusal('/turn', chat('a/b', 'Hi')), await neighbour.refusal('/turn', chat('a/b', 'Hi')));
});

test('a turn is pending while it runs, and leaves one line unless it is abandoned', async (t) => {
  const peer = await startConsole(t);
  const ollama = await launchLiveAgent(t, peer);
  assert.equal(await peer.ok('/feed', { author: '', text: 'Hi' }), true);
  assert.equal(await peer.refusal('/feed', { author: '', text: ' ' }), 'bridgeInvalid');
  assert.match(await peer.refusal('/feed'), /missing field `after`/);

  const hangUp = abandonable((options) => peer.call('/turn', chat('live', 'Never mind'), options));
  const unwanted = await ollama.next();
  assert.deepEqual((await peer.feed()).pending, ['live']);
  hangUp();
  await eventually(async () => (await peer.feed()).pending.length === 0);
  unwanted.answer({ response: 'Too late' });

  for (const [response, status] of [
    ['Hello', 200],
    [' ', 400],
  ]) {
    const turn = peer.call('/turn', chat('live', 'Hi'));
    (await ollama.next()).answer({ response });
    assert.equal((await turn).status, status);
  }
  assert.deepEqual(await peer.feed(), { lines: [said('', 'Hi'), said('live', 'Hello'), skipped('live')], pending: [] });
});

test('a job runs as it was written, or as a planner splits it', async (t) => {
  const peer = await startConsole(t);
  await peer.launch({ slots: 2 });
  const ollama = await launchLiveAgent(t, peer);
  const modules = ['one', 'two'].map((prompt) => ({ model: 'demo', prompt, deps: [] }));
  const job = (more) => ({ model: 'demo', prompt: '', modules, merge: false, plan: false, ...more });
  const texts = async (answers) => (await answers).map(({ text }) => text);

  assert.deepEqual(await texts(peer.ok('/run', job())), ['DEMO one', 'DEMO two']);
  const merged = await texts(peer.ok('/run', job({ prompt: 'Count', merge: true })));
  assert.deepEqual([merged.length, merged[0].startsWith('DEMO Goal: Count\n')], [3, true]);
  assert.equal(await peer.refusal('/run', job({ modules: [] })), 'Use 1 to 32 modules');
  assert.equal(await peer.refusal('/run', job({ prompt: 'Count', plan: true })), 'Planning requires a live model');

  const planned = peer.ok('/run', job({ model: 'live', prompt: 'Count', plan: true }));
  const plan = JSON.stringify({ modules: modules.map((module) => ({ ...module, model: 'live' })) });
  const replies = [plan, 'part', 'part', 'whole'];
  for (const response of replies) (await ollama.next()).answer({ response });
  assert.deepEqual(await texts(planned), replies);
  assert.deepEqual((await peer.feed()).lines, []);
});

test('an abandoned run starts no more of its modules', async (t) => {
  const peer = await startConsole(t);
  const ollama = await launchLiveAgent(t, peer);
  const modules = [[], [1]].map((deps) => ({ model: 'live', prompt: 'step', deps }));
  const job = { model: 'live', prompt: '', modules, merge: true, plan: false };

  // Waits for the console to close its side, which it does once the run has been cancelled.
  const socket = net.connect(new URL(peer.url).port, '127.0.0.1').resume();
  const body = JSON.stringify(job);
  const head = `x-console: ${peer.token}\r\ncontent-type: application/json\r\ncontent-length: ${body.length}`;
  socket.write(`POST /run HTTP/1.1\r\nhost: console\r\n${head}\r\n\r\n${body}`);
  const first = await ollama.next();
  await once(socket.end(), 'close');
  first.answer({ response: 'done' });

  for (const prompt of ['Something else', 'And more']) {
    const turn = peer.ok('/turn', chat('live', prompt));
    const request = await ollama.next();
    assert.equal(request.body.prompt, prompt);
    request.answer({ response: 'ok' });
    await turn;
  }
});
