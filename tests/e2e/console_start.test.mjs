import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';

import { chat, replyOf, startConsole } from '../support/console.mjs';
import { writeModel } from '../support/gguf.mjs';
import { call, eventually, freePort, listen, run, startHub, temporaryFolder } from '../support/program.mjs';

test('each key opens its own routes and no others', async (t) => {
  const peer = await startConsole(t, { args: ['--bridge', 'access'] });
  const secret = readFileSync(path.join(peer.cwd, 'access'), 'utf8').trim().split(' ')[2];
  const other = await startConsole(t);

  const forBridge = ['GET /v1/models', 'POST /bridge/ask?x=1', 'GET /bridge/inbox', 'POST /bridge/reply'];
  const underV1 = ['GET /v1/models', 'POST /v1/chat/completions'];
  const posts = 'identity feed turn bridge/invite rooms join launch auth login change run'.split(' ');
  const rest = [...posts.map((name) => `POST /${name}`), 'GET /feed', 'GET /status', 'GET /launch'];
  const guarded = [...new Set([...forBridge, ...underV1, ...rest])];
  const opened = async (headers, { url } = peer, routes = guarded) => {
    const open = [];
    for (const route of routes) {
      const [method, target] = route.split(' ');
      const { status, text } = await call(url + target, { method, headers });
      assert.notEqual(status, 404, route);
      if (status === 401) assert.equal(text, '');
      else open.push(route);
    }
    return open;
  };

  for (const [headers, expected] of [
    [{ 'x-console': peer.token }, guarded],
    [{ authorization: `Bearer ${peer.token}` }, underV1],
    [{ 'x-bridge': secret }, forBridge],
    [{}, []],
    [{ 'x-console': '', 'x-bridge': '', authorization: 'Bearer ' }, []],
    [{ 'x-console': secret, 'x-bridge': peer.token, authorization: `Bearer ${secret}` }, []],
    [{ 'x-console': other.token, authorization: `bearer ${peer.token}` }, []],
    [{ 'x-console': peer.token.slice(0, -1), 'x-bridge': `${secret}0` }, []],
  ]) {
    assert.deepEqual(await opened(headers), expected, JSON.stringify(headers));
  }
  assert.deepEqual(await opened({ 'x-bridge': '' }, other), []);
  const pages = ['GET /', 'GET /console.js', 'GET /manual', 'GET /languages.json'];
  assert.deepEqual(await opened({}, peer, pages), pages);
});

test('the options choose the room in which the console starts', async (t) => {
  const hub = await startHub(t, {
    args: ['--room', 'Locked:1', '--room', 'Open:2'],
    env: { TALLOWICK_AUTH_1: 'ann:secret' },
  });
  const locked = await startHub(t, { env: { TALLOWICK_AUTH_1: 'ann:secret' } });
  const nowhere = `127.0.0.1:${await freePort()}`;
  const env = { TALLOWICK_USER: 'ann', TALLOWICK_PASSWORD: 'secret' };

  for (const [directory, args, expected] of [
    [hub.address, [], ''],
    [hub.address, ['--auto-join'], 'Open'],
    [hub.address, ['--auto-join', '--room-id', 1], 'Locked'],
    [locked.address, ['--auto-join'], ''],
    [nowhere, ['--auto-join'], ''],
    [nowhere, ['--standalone'], 'Demo'],
  ]) {
    const peer = await startConsole(t, { args: ['--directory', directory, ...args], env });
    const { roomName, online, hub: address } = await peer.status();
    assert.deepEqual([roomName, online, address === directory], [expected, expected !== '', expected !== 'Demo']);
    const { stdout, stderr } = await peer.process.stop();
    assert.match(stdout, /^Local console http:\/\/127\.0\.0\.1:\d+\/#[0-9a-f]{32}\n$/);
    assert.equal(stderr.replace(/^Directory \S+\n/, ''), '');
  }
});

test('a console that cannot start says why, and prints no address', async (t) => {
  const hub = await startHub(t, { env: { TALLOWICK_AUTH_1: 'ann:secret' } });
  const cwd = temporaryFolder(t);
  for (const [args, reason] of [
    [['--ui', await listen(t, net.createServer())], /Address already in use/],
    [['--ui', 0, '--gguf', 'absent.gguf'], /^Error: /],
    [['--ui', 0, '--bridge', 'absent/access'], /No such file or directory/],
    [['--ui', 0, '--directory', hub.address, '--auto-join', '--room-id', 1], /401/],
  ]) {
    const { status, stdout, stderr } = await run(['peer', ...args], { cwd });
    assert.deepEqual([status, stdout], [1, '']);
    assert.match(stderr, reason);
  }
});

test('models given at the start are published, and the folder is listed', async (t) => {
  const cwd = temporaryFolder(t);
  mkdirSync(path.join(cwd, 'models/folder.gguf'), { recursive: true });
  writeModel(cwd, 'tiny.gguf', 'Hello there');
  for (const name of ['Z.gguf', 'upper.GGUF', '.gguf', 'a.gguf.part', '\xff.gguf']) {
    writeFileSync(Buffer.from(path.join(cwd, 'models', name), 'latin1'), '');
  }

  const peer = await startConsole(t, { cwd, args: ['--standalone', '--gguf', 'small:General:tiny.gguf'] });
  const { files, local, nodes } = await peer.status();
  assert.deepEqual(files, ['Z.gguf', 'folder.gguf', 'tiny.gguf', '\ufffd.gguf']);
  assert.deepEqual([local[0].shared, nodes[0].info.instance], [true, local[0].info.instance]);
  assert.equal(replyOf(await peer.ok('/turn', chat('small', 'Hi'))), 'Hello there');
});

test('the browser gets the address and none of our descriptors, and is not waited for', async (t) => {
  for (const [program, variable] of [
    ['xdg-open', (folder) => ({ PATH: `${folder}:${process.env.PATH}`, SystemRoot: undefined })],
    ['explorer.exe', (folder) => ({ SystemRoot: folder })],
  ]) {
    const cwd = temporaryFolder(t);
    const script = `#!/bin/sh
      (echo "$#:$1"; ls -l /proc/$$/fd) > draft && mv draft report
      while kill -0 $PPID; do sleep 0.1; done`;
    writeFileSync(path.join(cwd, program), script, { mode: 0o755 });
    const peer = await startConsole(t, { cwd, args: ['--open', '--standalone'], env: variable(cwd) });

    await eventually(() => existsSync(path.join(cwd, 'report')));
    const report = readFileSync(path.join(cwd, 'report'), 'utf8');
    assert.equal(report.split('\n')[0], `1:${peer.page}`);
    assert.doesNotMatch(report, /socket:|anon_inode:/);
    await peer.status();
  }
  await (await startConsole(t, { args: ['--open'], env: { SystemRoot: '/absent' } })).status();
});
