import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { test } from 'node:test';

import { startAccountsHub } from '../support/accounts.mjs';
import { call, temporaryFolder } from '../support/program.mjs';

test('the hub hands out its fixed files from the public folder', async (t) => {
  const folder = temporaryFolder(t);
  const hub = await startAccountsHub(t, { env: { TALLOWICK_PUBLIC_DIR: folder } });

  for (const [path, name, type] of [
    ['/presentation', 'presentation.html', 'text/html; charset=utf-8'],
    ['/presentation/Tallowick-overview-en.pdf', 'Tallowick-overview-en.pdf', 'application/pdf'],
    ['/downloads/Tallowick-Linux-x64.tar.gz', 'Tallowick-Linux-x64.tar.gz', 'application/gzip'],
  ]) {
    const content = randomBytes(100_001);
    writeFileSync(`${folder}/${name}`, content);
    const response = await fetch(hub.url + path);
    assert(content.equals(Buffer.from(await response.arrayBuffer())), path);
    const names = ['content-type', 'content-disposition', 'content-length', 'x-content-type-options', 'cache-control'];
    assert.deepEqual(
      names.map((header) => response.headers.get(header)),
      [type, path === '/presentation' ? 'inline' : `attachment; filename="${name}"`, '100001', 'nosniff', 'no-cache'],
    );
  }

  // A folder, a pipe that nobody writes to, a missing file, and a file that is not on the list.
  mkdirSync(`${folder}/SHA256SUMS`);
  execFileSync('mkfifo', [`${folder}/Tallowick-Windows-x64.zip`]);
  for (const path of [
    '/downloads/SHA256SUMS',
    '/downloads/Tallowick-Windows-x64.zip',
    '/presentation/Tallowick-overview-it.pdf',
    '/downloads/presentation.html',
  ]) {
    const { status, text } = await call(hub.url + path);
    assert.deepEqual([status, text], [404, ''], path);
  }
});

test('the public folder is target/public unless it is named', async (t) => {
  const cwd = temporaryFolder(t);
  mkdirSync(`${cwd}/target/public`, { recursive: true });
  writeFileSync(`${cwd}/target/public/SHA256SUMS`, 'sums');
  const hub = await startAccountsHub(t, { cwd });
  assert.equal((await call(`${hub.url}/downloads/SHA256SUMS`)).text, 'sums');
});
