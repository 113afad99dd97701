// Processes are killed and resources used up while jobs are under way.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import net from 'node:net';
import { cpus } from 'node:os';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import mqtt from 'mqtt';

import { password, startAccountsHub } from '../support/accounts.mjs';
import { chat, startConsole } from '../support/console.mjs';
import { eventually, freePort, run, start, startHub } from '../support/program.mjs';
import { openDescriptors, processorSeconds } from '../support/usage.mjs';

const command = (hub, ...args) => ['--directory', hub.address, ...args];
const listed = async (hub) => JSON.parse((await run(command(hub, 'list'))).stdout).map(({ info }) => info.name);

async function startWorker(t, hub, name) {
  const worker = start(t, command(hub, 'node', '--mock', '--name', name, '--model', 'm', '--slots', 4));
  await eventually(async () => (await listed(hub)).includes(name));
  return worker;
}

async function assertServes(hub) {
  const { status, stdout, stderr } = await run(command(hub, 'run', '--model', 'm', 'hello'));
  assert.equal(status, 0, stdout + stderr);
}

/** Calls `send`, and gives what that gives once the broker has passed a job on. */
async function withJobUnderWay(t, hub, send) {
  const observer = await mqtt.connectAsync(`mqtt://127.0.0.1:${hub.mqttPort}`, { reconnectPeriod: 0 });
  t.after(() => observer.end(true));
  await observer.subscribeAsync('t1/rooms/+/task/+');
  const seen = once(observer, 'message');
  const sent = send();
  await seen;
  observer.end(true);
  return { sent };
}

/** A process that spins takes all of a core that it can get; one that waits takes next to nothing. */
async function assertRests(...processes) {
  const before = processes.map(({ pid }) => processorSeconds(pid));
  await sleep(3000);
  processes.forEach(({ pid }, index) => assert(processorSeconds(pid) - before[index] < 0.6, 'a process spins'));
}

/** Connections that never send. Gives the way to close them. */
async function holdSilently(t, ports, count) {
  const sockets = [];
  const release = () => sockets.forEach((socket) => socket.destroy());
  t.after(release);
  for (const port of ports) {
    for (let i = 0; i < count; ++i) {
      sockets.push(net.connect(port, '127.0.0.1').on('error', () => {}));
      await once(sockets.at(-1), 'connect');
    }
  }
  return release;
}

test('the room goes on when a worker or a requester is killed in the middle of a job', async (t) => {
  const hub = await startHub(t);
  // This may still count the connection with which the hub tried its own broker.
  const atRest = openDescriptors(hub.pid);
  const doomed = await startWorker(t, hub, 'doomed');
  doomed.child.kill('SIGSTOP');
  const { sent: waiting } = await withJobUnderWay(t, hub, () => start(t, command(hub, 'run', '--model', 'm', 'a')));
  await doomed.stop();
  const survivor = await startWorker(t, hub, 'survivor');
  await assertRests(hub, waiting);
  await eventually(async () => !(await listed(hub)).includes('doomed'));

  const batch = command(hub, 'run', '--model', 'm', ...Array(32).fill('b'));
  const { sent: requester } = await withJobUnderWay(t, hub, () => start(t, batch));
  await Promise.all([requester.stop(), waiting.stop()]);
  await assertServes(hub);

  await survivor.stop();
  await eventually(() => openDescriptors(hub.pid) <= atRest);
});

test('when the hub is killed, a waiting requester hears of it and a worker waits quietly', async (t) => {
  const hub = await startHub(t);
  const worker = await startWorker(t, hub, 'worker');
  worker.child.kill('SIGSTOP');
  const { sent } = await withJobUnderWay(t, hub, () => run(command(hub, 'run', '--model', 'm', 'a')));
  await hub.stop();
  worker.child.kill('SIGCONT');

  const { status, stdout, stderr } = await sent;
  assert.deepEqual([status, stderr], [1, 'Error: Task failed\n']);
  assert.match(JSON.parse(stdout)[0].text, /closed the connection|Connection reset/);
  await assertRests(worker);
  assert(!worker.hasEnded);
});

test('a hub that is out of descriptors keeps its clients, and serves again when some are free', async (t) => {
  const limit = 128 + 3 * cpus().length;
  const hub = await startHub(t, { through: ['prlimit', `--nofile=${limit}`] });
  const worker = await startWorker(t, hub, 'worker');
  const release = await holdSilently(t, [new URL(hub.url).port, hub.mqttPort], limit);
  await eventually(() => openDescriptors(hub.pid) >= limit);

  const [starved] = await Promise.all([run(command(hub, 'list')), assertRests(hub, worker)]);
  assert.match(starved.stderr, /^Error: request to .* failed: timed out\n$/);

  release();
  await assertServes(hub);
});

test('connections that never send keep nobody out', async (t) => {
  const hub = await startHub(t, { through: ['prlimit', '--nofile=4096'] });
  await startWorker(t, hub, 'worker');
  // More than the broker has places for.
  await holdSilently(t, [new URL(hub.url).port, hub.mqttPort], 600);
  await assertServes(hub);
});

for (const victim of ['hub', 'database']) {
  test(`when the ${victim} is killed, callers hear of it and nothing acknowledged is lost`, async (t) => {
    const port = await freePort();
    const hub = await startAccountsHub(t, { port });
    const root = await hub.setUp();
    const room = await root.createRoom('Lab', 'public');
    await root.join(room);
    const [worker, requester] = [await startConsole(t), await startConsole(t)];
    for (const [index, peer] of [worker, requester].entries()) {
      await peer.signIn(hub, root.username, password, `PC ${index}`);
      await peer.act('join', { room });
    }
    await worker.launch({ name: 'worker' });
    worker.process.child.kill('SIGSTOP');
    const { sent: turn } = await withJobUnderWay(t, hub, () => requester.refusal('/turn', chat('demo', 'hello')));

    const acknowledged = [];
    const writers = ['a', 'b', 'c', 'd'].map(async (writer) => {
      for (let number = 0; ; ++number) {
        const line = { room, role: writer, name: `${writer}${number}` };
        if ((await root.outcome('publish', line).catch(String)) !== 'ok') return;
        acknowledged.push(line.name);
      }
    });
    await eventually(() => acknowledged.length >= 50);

    if (victim === 'hub') {
      await hub.stop();
    } else {
      // The server takes the death of any of its processes for a crash, and recovers from its log.
      const others = "backend_type='client backend' AND pid<>pg_backend_pid()";
      process.kill(Number(await hub.sql(`SELECT pid FROM pg_stat_activity WHERE ${others}`)), 'SIGKILL');
      const { status, stderr } = await hub.finish();
      assert.equal(status, 1);
      assert.match(stderr, /PostgreSQL disconnected\n$/);
    }
    await Promise.all(writers);
    assert.match(await turn, /closed|reset/);

    const stored = await eventually(() => hub.sql('SELECT body FROM tw_room_messages').catch(() => ''));
    assert.deepEqual(acknowledged.filter((line) => !stored.split('\n').includes(line)), []);

    // Sessions are in the store too, so both consoles carry on with a new hub as they were.
    await startAccountsHub(t, { cluster: hub.cluster, port, mqttPort: hub.mqttPort });
    worker.process.child.kill('SIGCONT');
    const answered = () => requester.call('/turn', chat('demo', 'again'), { signal: AbortSignal.timeout(3000) });
    await eventually(async () => (await answered().catch(() => ({}))).status === 200 || sleep(1000));
  });
}
