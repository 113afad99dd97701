import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { call, freePort, listen, run, startHub, temporaryFolder, writeCertificate } from '../support/program.mjs';

const worker = (name, digit = 'a') => ({
  name,
  model: 'm',
  slots: 2,
  busy: 0,
  engine: 'Demo',
  mock: true,
  instance: digit.repeat(32),
});

const failure = (message) => ({ status: 1, signal: null, stdout: '', stderr: `Error: ${message}\n` });

test('the exit status tells help, a failure and a refused command line apart', async () => {
  assert.deepEqual(await run(['--version']), { status: 0, signal: null, stdout: 'tallowick 0.1.0\n', stderr: '' });
  assert.deepEqual(await run(['isolate', 'm']), failure('Container mode unavailable'));
  const refused = await run([], { env: { TALLOWICK_DIRECTORY: 'hub:0' } });
  assert.deepEqual([refused.status, refused.stdout], [2, '']);
  assert.match(refused.stderr, /--directory: Invalid port/);
  const starved = await run(['list'], { through: ['prlimit', '--nofile=5'] });
  assert.equal(starved.status, 101);
  assert.match(starved.stderr, /^Failed building the Runtime/);
});

test('a room hands out its token, and keeps its workers for those who hold it', async (t) => {
  const hub = await startHub(t, {
    args: ['--room', 'Lab:3:+4', '--room', ' Open :2'],
    env: { TALLOWICK_AUTH_4: 'ann:pass:word' },
  });
  assert.equal(
    (await call(`${hub.url}/v1/rooms`)).text,
    JSON.stringify([
      { name: 'Lab:3', id: 4, mqtt_port: hub.mqttPort, protected: true },
      { name: ' Open ', id: 2, mqtt_port: hub.mqttPort, protected: false },
    ]),
  );

  const join = (room, user, password) => call(`${hub.url}/v1/${room}/join`, { body: { user, password } });
  const wrong = await join(4, 'ann', 'pass');
  assert.deepEqual([wrong.status, wrong.text], [401, 'Invalid credentials']);
  const token = (await join(4, 'ann', 'pass:word')).json;
  const otherToken = (await join(2, 'any', 'one')).json;
  assert.match(token, /^[0-9a-f]{64}$/);

  for (const [operation, bearer, body, status] of [
    ['4/register', undefined, 'not a registration', 401],
    ['4/register', otherToken, worker('beta'), 401],
    ['4/leave', otherToken, worker('beta'), 401],
    ['4/nodes', otherToken, undefined, 401],
    ['5/register', token, worker('beta'), 404],
    ['4/register', token, { ...worker('beta'), extra: 1 }, 422],
    ['4/register', token, { ...worker('beta'), busy: 3 }, 400],
    ['4/register', token, worker('beta'), 204],
    ['4/register', token, worker('beta', 'b'), 409],
    ['4/leave', token, worker('beta', 'b'), 204],
    ['4/register', token, worker('Zed', 'c'), 204],
    ['4/register', token, worker('gone', 'd'), 204],
    ['4/leave', token, worker('gone', 'd'), 204],
  ]) {
    assert.equal((await call(`${hub.url}/v1/${operation}`, { bearer, body })).status, status, operation);
  }

  const list = (args, env) => run(['list', '--directory', hub.address, ...args], { env });
  const listed = await list([], { TALLOWICK_USER: 'ann', TALLOWICK_PASSWORD: 'pass:word' });
  assert.equal(listed.stdout, `${JSON.stringify([{ info: worker('Zed', 'c') }, { info: worker('beta') }], null, 2)}\n`);
  assert.equal((await list(['--room-id', 2])).stdout, '[]\n');
  assert.deepEqual(await list([]), failure(`HTTP status 401 Unauthorized from ${hub.url}/v1/4/join`));
  assert.deepEqual(await list([], { TALLOWICK_ROOM: '9' }), failure('Unknown room'));
});

test('a join needs a room, and a broker that answers', async (t) => {
  let rooms = [];
  const answer = (request, response) => response.end(JSON.stringify(request.method === 'GET' ? rooms : 'token'));
  const directory = `127.0.0.1:${await listen(t, http.createServer(answer))}`;
  assert.deepEqual(await run(['--hub', directory, 'list']), failure('No rooms'));

  rooms = [['Room', 1, await freePort(), false]];
  const outcome = await run(['--hub', directory, 'list']);
  assert.equal(outcome.status, 1);
  assert.match(outcome.stderr, /Connection refused/);
});

test('a hub with a faulty list of rooms does not start', async () => {
  const clash = 'Invalid or duplicate room name or id';
  for (const [rooms, credentials, message] of [
    [['Lab'], undefined, 'Expected room name:id'],
    [['Lab:'], undefined, 'cannot parse integer from empty string'],
    [['Lab:-4'], undefined, 'invalid digit found in string'],
    [['Lab:70000'], undefined, 'number too large to fit in target type'],
    [['Lab:0'], undefined, clash],
    [['\u2003:1'], undefined, clash],
    [['A:1', 'A:2'], undefined, clash],
    [['A:1', 'B:01'], undefined, clash],
    [[], 'ann', 'Invalid room credentials'],
    [[], ':pass', 'Invalid room credentials'],
    [[], 'ann:', 'Invalid room credentials'],
  ]) {
    const args = ['hub', '--listen', '127.0.0.1:0', ...rooms.flatMap((room) => ['--room', room])];
    assert.deepEqual(await run(args, { env: { TALLOWICK_AUTH_1: credentials } }), failure(message));
  }
  const through = ['bash', '-c', String.raw`TALLOWICK_AUTH_1=$'ann:caf\xe9' exec "$@"`, 'bash'];
  assert.deepEqual(await run(['hub', '--listen', '127.0.0.1:0'], { through }), failure('Invalid room credentials'));
});

test('a hub whose MQTT port is taken goes on only if a broker answers there', async (t) => {
  const stranger = await listen(t, net.createServer((socket) => socket.end('hello\n')));
  const refused = await run(['hub', '--listen', '127.0.0.1:0', '--mqtt-port', stranger]);
  assert.equal(refused.status, 1);
  assert.equal(
    refused.stderr,
    `MQTT 127.0.0.1:${stranger}: Address already in use\nError: MQTT unavailable: 127.0.0.1:${stranger}\n`,
  );

  const { mqttPort } = await startHub(t);
  const hub = await startHub(t, { mqttPort });
  assert.match(hub.stderr, /^MQTT .*: Address already in use\nDirectory /);
  assert.equal((await run(['list', '--directory', hub.address])).stdout, '[]\n');
});

test('off loopback a hub speaks TLS, to clients that trust its certificate', async (t) => {
  // This address stays on the loopback interface, but does not count as a loopback address.
  const host = '[::ffff:127.0.0.1]';
  const cwd = temporaryFolder(t);
  const certificate = writeCertificate(cwd, 'IP:::ffff:127.0.0.1');
  const hub = await startHub(t, { host, cwd });

  const list = (env) => run(['list', '--directory', hub.address], { env });
  assert.equal((await list({ SSL_CERT_FILE: certificate })).stdout, '[]\n');
  assert.match((await list()).stderr, /^Error: request to https:.* failed: the server's certificate is not trusted/);

  rmSync(path.join(cwd, 'server.key'));
  const keyless = await run(['hub', '--listen', `${host}:0`, '--mqtt-port', await freePort()], { cwd });
  assert.match(
    keyless.stderr,
    /^Directory .*\nError: failed to read from file `server.key`\n\nCaused by:\n {4}No such file or directory\n$/,
  );
});
