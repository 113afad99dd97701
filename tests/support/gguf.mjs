// Tiny GGUF models with a known answer, and workers that run them through the real llama.cpp.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { buildFolder, run } from './program.mjs';

/** Writes models/`file` under `folder`, which answers every prompt with `answer`, and gives its path. */
export function writeModel(folder, file, answer, { chatTemplate = true } = {}) {
  const target = path.join(folder, 'models', file);
  mkdirSync(path.dirname(target), { recursive: true });
  const flags = chatTemplate ? [] : ['--no-chat-template'];
  execFileSync(path.resolve(buildFolder, 'write_test_model'), [target, answer, ...flags]);
  return target;
}

/** Starts the worker `name` for models/`name`.gguf in a room of room.mjs, and waits until it is listed. */
export function startGgufNode(room, name, options) {
  return room.startNode(name, ['--gguf', '--model', `${name}.gguf`], options);
}

/** Runs a worker for models/`file` that must not start, and gives what it printed. */
export async function refusalOf(hub, file, options) {
  const args = ['--directory', hub.address, 'node', '--gguf', '--model', file, '--name', 'refused'];
  const { status, stderr } = await run(args, options);
  assert.equal(status, 1);
  return stderr;
}

/** The answers that `run` prints. */
export async function ask(hub, model, ...args) {
  const { stdout, stderr } = await run(['--directory', hub.address, 'run', '--model', model, ...args]);
  assert(stdout, stderr);
  return JSON.parse(stdout);
}
