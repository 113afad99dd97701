import assert from 'node:assert/strict';
import { rmSync, statSync, truncateSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { ask, refusalOf, startGgufNode, writeModel } from '../support/gguf.mjs';
import { eventually, start, startHub, temporaryFolder } from '../support/program.mjs';
import { joinRoom } from '../support/room.mjs';

const answer = (node, text) => ({ failed: false, node, text, mock: false });
const failure = (text) => ({ failed: true, node: '', text, mock: false });
const cannotLoad = (file) =>
  `Cannot load models/${file}: it is not a whole GGUF model that llama.cpp supports, or memory is short`;
const cutOff = (file) => truncateSync(file, statSync(file).size - 1000);

test('a node does not start without a model that loads', async (t) => {
  const [hub, cwd] = [await startHub(t), temporaryFolder(t)];
  cutOff(writeModel(cwd, 'cut.gguf', 'Hi'));
  writeFileSync(path.join(cwd, 'models/foreign.gguf'), 'This is no model at all.');
  for (const [file, message] of [
    ['missing.gguf', 'No such file or directory'],
    ['cut.gguf', cannotLoad('cut.gguf')],
    ['foreign.gguf', cannotLoad('foreign.gguf')],
  ]) {
    assert.equal(await refusalOf(hub, file, { cwd }), `Error: ${message}\n`);
  }
});

test('a node answers with its model, tells of each fault, lives on and prints nothing', async (t) => {
  const [hub, cwd] = [await startHub(t), temporaryFolder(t)];
  const write = (options) => writeModel(cwd, 'tiny.gguf', 'Grüße from a tiny model', options);
  const file = write();
  const node = await startGgufNode(await joinRoom(t, hub), 'tiny', { cwd });
  const greeting = answer('tiny', 'Grüße from a tiny model');

  const tooLong = 'x'.repeat(4000);
  assert.deepEqual(await ask(hub, 'tiny.gguf', 'Hi', tooLong), [greeting, failure('Input exceeds local context')]);
  for (const [damage, expected] of [
    [() => cutOff(file), failure(cannotLoad('tiny.gguf'))],
    [() => rmSync(file), failure('No such file or directory')],
    [() => write({ chatTemplate: false }), failure('The model has no chat template')],
    [write, greeting],
  ]) {
    damage();
    assert.deepEqual(await ask(hub, 'tiny.gguf', 'Hi'), [expected]);
  }
  const { stdout, stderr } = await node.stop();
  assert.deepEqual([stdout, stderr], ['', '']);
});

test('one model plans a goal and merges what another made of its modules', async (t) => {
  const [hub, cwd] = [await startHub(t), temporaryFolder(t)];
  const modules = [
    { model: 'coder.gguf', prompt: 'Write it', deps: [] },
    { model: 'coder.gguf', prompt: 'Test it', deps: [1] },
  ];
  const plan = JSON.stringify({ modules });
  writeModel(cwd, 'lead.gguf', plan);
  writeModel(cwd, 'coder.gguf', 'Done');
  const room = await joinRoom(t, hub);
  await Promise.all(['lead', 'coder'].map((name) => startGgufNode(room, name, { cwd })));

  const results = await ask(hub, 'lead.gguf', '--plan', 'A small site');
  assert.deepEqual(results, [answer('coder', 'Done'), answer('coder', 'Done'), answer('lead', plan)]);
});

test('heartbeats go on while the engine computes', async (t) => {
  const [hub, cwd] = [await startHub(t), temporaryFolder(t)];
  writeModel(cwd, 'tiny.gguf', 'Hi');
  const room = await joinRoom(t, hub);
  await startGgufNode(room, 'tiny', { cwd });

  // Splitting one of these into tokens takes this model long, so the worker is hardly ever idle.
  const prompts = Array(8).fill('x'.repeat(120_000));
  let requester;
  await eventually(async () => {
    if (requester?.hasEnded ?? true) {
      requester = start(t, ['--directory', hub.address, 'run', '--model', 'tiny.gguf', ...prompts]);
    }
    return (await room.registration('tiny'))?.busy === 1;
  });
});
