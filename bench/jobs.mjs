// Whole jobs: from a tool's request to a console, through hub and broker to a worker's process, and back.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import http from 'node:http';
import { json } from 'node:stream/consumers';
import { setTimeout as sleep } from 'node:timers/promises';

import mqtt from 'mqtt';

import { password, startAccountsHub, startCluster } from '../tests/support/accounts.mjs';
import { chat, replyOf, startConsole } from '../tests/support/console.mjs';
import { eventually, run, start, startHub } from '../tests/support/program.mjs';
import { roomOperation } from '../tests/support/room_jobs.mjs';
import { openDescriptors, residentMebibytes } from '../tests/support/usage.mjs';
import { keptConnection } from './kept_connection.mjs';
import { bound, comparison, median } from './support.mjs';

const demoEngine = ['demo engine', 100];
/** A signed-in session may start 60 jobs a minute. */
const timedJobs = 55;

const headersFor = (peer) => ({ authorization: `Bearer ${peer.token}`, 'content-type': 'application/json' });

/** Gives a function that puts one prompt to the console's demo workers and checks the answer. Any number may be
 * asked at once. */
function asker(t, peer) {
  const agent = new http.Agent({ keepAlive: true });
  t.after(() => agent.destroy());
  const headers = headersFor(peer);
  return async (prompt) => {
    const request = http.request(`${peer.url}/v1/chat/completions`, { method: 'POST', agent, headers });
    const [response] = await once(request.end(JSON.stringify(chat('demo', prompt))), 'response');
    assert.equal(response.statusCode, 200);
    assert(replyOf(await json(response)).includes(prompt));
  };
}

/** The same over one connection, one prompt at a time, for jobs that are timed. */
async function timedAsker(t, peer) {
  const connection = await keptConnection(peer.url);
  t.after(() => connection.close());
  const headers = headersFor(peer);
  return async (prompt) => {
    const answer = await connection.post('/v1/chat/completions', headers, JSON.stringify(chat('demo', prompt)));
    assert.equal(answer.status, 200, answer.body);
    assert(replyOf(JSON.parse(answer.body)).includes(prompt));
  };
}

async function medianMilliseconds(ask) {
  const times = [];
  while (times.length < timedJobs) {
    const began = performance.now();
    await ask('hello');
    times.push(performance.now() - began);
  }
  return median(times);
}

/** A static room with a console in it. `growTo` starts `node` processes until the room has that many workers. */
async function startRoom(t) {
  const hub = await startHub(t);
  const inRoom = ['--directory', hub.address, '--room-id', 1];
  let workers = 0;
  const growTo = async (count, slots) => {
    while (workers < count) {
      start(t, [...inRoom, 'node', '--mock', '--name', `w${++workers}`, '--model', 'demo', '--slots', slots]);
      if (workers % 20 === 0 || workers === count) {
        await eventually(async () => JSON.parse((await run([...inRoom, 'list'])).stdout).length === workers);
      }
    }
  };
  return { hub, growTo, peer: await startConsole(t, { args: inRoom }) };
}

export async function measureJobs(t) {
  const { growTo, peer } = await startRoom(t);
  const ask = await timedAsker(t, peer);
  await growTo(1, 1);
  const alone = await medianMilliseconds(ask);
  await growTo(400, 1);
  const crowded = await medianMilliseconds(ask);
  return [
    comparison("a job's median time, static room", ' ms', alone, demoEngine, { atMost: 1.02 }),
    comparison('the same with 400 workers in the room', ' ms', crowded, demoEngine, { atMost: 1.03 }),
  ];
}

export async function measureSignedInJobs(t) {
  const hub = await startAccountsHub(t, { cluster: await startCluster(t, ['-c', 'fsync=on']) });
  const root = await hub.setUp();
  const room = await root.createRoom('Bench', 'public');
  const [worker, requester] = [await startConsole(t), await startConsole(t)];
  for (const [index, peer] of [worker, requester].entries()) {
    await peer.signIn(hub, root.username, password, `PC ${index}`);
    await peer.act('join', { room });
  }
  await worker.launch({ name: 'worker' });
  const time = await medianMilliseconds(await timedAsker(t, requester));

  const workers = 200;
  for (let count = 1; count < workers; ++count) await worker.launch({ name: `worker${count}` });
  await root.join(room);
  let fewest = workers;
  for (const end = Date.now() + 30_000; Date.now() < end; await sleep(250)) {
    fewest = Math.min(fewest, (await roomOperation(root, room, 'nodes')).json.length);
  }
  return [
    comparison('the same between two signed-in consoles', ' ms', time, demoEngine, { atMost: 1.05 }),
    bound(`${workers} workers on room sockets for 30 s`, `at least ${fewest} listed`, 'all', fewest === workers),
  ];
}

export async function measureManyJobs(t) {
  const [jobs, stages, atOnce] = [20_000, 4, 64];
  const { hub, growTo, peer } = await startRoom(t);
  const ask = asker(t, peer);
  await growTo(2, atOnce);

  // No worker can be busy with so many slots, so every result on the broker is an answer.
  const observer = await mqtt.connectAsync(`mqtt://127.0.0.1:${hub.mqttPort}`);
  t.after(() => observer.end(true));
  const results = [];
  await observer.on('message', (topic) => results.push(topic)).subscribeAsync('t1/rooms/1/result/+');

  const usage = [];
  let [asked, answered] = [0, 0];
  for (let stage = 1; stage <= stages; ++stage) {
    const keepAsking = async () => {
      while (asked < (jobs * stage) / stages) await ask(`job ${++asked}.`).then(() => ++answered, console.error);
    };
    await Promise.all(Array.from({ length: atOnce }, keepAsking));
    await eventually(() => results.length >= answered);
    usage.push([openDescriptors(hub.pid), residentMebibytes(hub.pid)]);
  }

  const [lost, twice] = [jobs - answered, results.length - new Set(results).size];
  const [descriptors, memory] = [0, 1].map((column) => usage.map((sample) => sample[column]));
  const levelsOff = (samples) => samples.at(-1) <= 1.1 * Math.max(...samples.slice(0, 2));
  return [
    bound('20,000 jobs', `${lost} lost, ${twice} answered twice`, 'none', lost + twice === 0),
    bound("the hub's descriptors after each 5,000", descriptors.join(', '), 'level off', levelsOff(descriptors)),
    bound("the hub's MiB after each 5,000", memory.map((m) => m.toFixed(1)).join(', '), 'level off', levelsOff(memory)),
  ];
}
