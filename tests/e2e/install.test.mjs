import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync, realpathSync, renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { ask, refusalOf, startGgufNode, writeModel } from '../support/gguf.mjs';
import { buildFolder, run, startHub, temporaryFolder } from '../support/program.mjs';
import { joinRoom } from '../support/room.mjs';

/** Installs into one folder, moves that, and gives its new path. */
function installAndMove(t) {
  const parent = realpathSync(temporaryFolder(t));
  const [first, moved] = [path.join(parent, 'first'), path.join(parent, 'moved here')];
  execFileSync('cmake', ['--install', buildFolder, '--prefix', first]);
  renameSync(first, moved);
  return moved;
}

test('an installed folder runs its embedded engine after a move, and holds the licences', async (t) => {
  const [folder, cwd] = [installAndMove(t), temporaryFolder(t)];
  const program = path.join(folder, 'tallowick');
  const hub = await startHub(t, { program });
  writeModel(cwd, 'tiny.gguf', 'Moved and well');
  const node = await startGgufNode(await joinRoom(t, hub), 'tiny', { program, cwd });
  assert.equal((await ask(hub, 'tiny.gguf', 'Hi'))[0].text, 'Moved and well');

  const loaded = readFileSync(`/proc/${node.pid}/maps`, 'utf8').match(/\/.*\/lib(llama|ggml).*/g);
  assert.deepEqual([...new Set(loaded.map((file) => path.dirname(file)))], [path.join(folder, 'llama')]);

  const licences = ['boost.txt', 'fmt.txt', 'llama.cpp.txt', 'nlohmann-json.txt', 'node-llama-cpp.txt'];
  assert.deepEqual(readdirSync(path.join(folder, 'licenses')).sort(), licences);
});

test('no library is ever taken from the working folder', async (t) => {
  const [folder, cwd] = [installAndMove(t), temporaryFolder(t)];
  const program = path.join(folder, 'tallowick');
  const hub = await startHub(t);
  writeModel(cwd, 'tiny.gguf', 'Hi');

  // The loader gives up at a broken file, so the program starts only if it looks at none of these.
  for (const [name] of execFileSync('ldd', [program], { encoding: 'utf8' }).matchAll(/\S+(?= =>)/g)) {
    writeFileSync(path.join(cwd, name), 'broken');
  }
  const built = await run(['--version'], { cwd });
  assert.deepEqual([built.status, built.stderr], [0, '']);

  const libraries = path.join(folder, 'llama');
  for (const name of readdirSync(libraries).filter((name) => name.startsWith('libggml-cpu'))) {
    renameSync(path.join(libraries, name), path.join(cwd, name));
  }
  const refusal = await refusalOf(hub, 'tiny.gguf', { program, cwd });
  assert.equal(refusal, `Error: Cannot start llama.cpp: no CPU backend in ${libraries}\n`);
});
