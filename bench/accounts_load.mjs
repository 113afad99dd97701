// Measures a hub in accounts mode on a PostgreSQL that syncs every commit. Needs the release build and `npm ci`.
// Usage: node bench/accounts_load.mjs
import assert from 'node:assert/strict';
import test from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { password, startAccountsHub, startCluster } from '../tests/support/accounts.mjs';
import { chat, replyOf, startConsole } from '../tests/support/console.mjs';
import { fillRoom, roomOperation } from '../tests/support/room_jobs.mjs';

const jobs = 100;
const consoles = 20;
const workersEach = 10;
const watchSeconds = 60;

test('jobs between consoles, and a room full of workers', async (t) => {
  const hub = await startAccountsHub(t, { cluster: await startCluster(t, ['-c', 'fsync=on']) });
  const names = Array.from({ length: consoles }, (_, index) => `user${index}`);
  const { room, root, ...users } = await fillRoom(hub, names);
  const peers = [];
  for (const { username } of Object.values(users)) {
    const peer = await startConsole(t);
    await peer.signIn(hub, username, password);
    await peer.act('join', { room });
    peers.push(peer);
  }

  async function timeTurns(label, peer) {
    const times = [];
    while (times.length < jobs) {
      // A session is given 60 tickets a minute.
      if (times.length % 50 === 0) await hub.sql('DELETE FROM tw_jobs');
      const start = performance.now();
      assert.equal(replyOf(await peer.ok('/turn', chat('timed', 'Hello'))), 'DEMO Hello');
      times.push(performance.now() - start);
    }
    times.sort((a, b) => a - b);
    const at = (share) => times[Math.floor(jobs * share)].toFixed(1);
    console.log(`${label}: median ${at(0.5)} ms, p99 ${at(0.99)} ms`);
  }

  await peers[0].launch({ name: 'timed', alias: 'timed', slots: 8 });
  await timeTurns("a turn on the agent's own console", peers[0]);
  await timeTurns('a turn from another console', peers[1]);

  const workers = consoles * workersEach;
  for (let count = 1; count < workers; count++) await peers[count % consoles].launch({ name: `worker${count}` });
  await timeTurns(`the same among ${workers} workers`, peers[1]);

  let fewest = Infinity;
  for (const end = Date.now() + watchSeconds * 1000; Date.now() < end; await sleep(250)) {
    fewest = Math.min(fewest, (await roomOperation(root, room, 'nodes')).json.length);
  }
  console.log(`fewest listed in ${watchSeconds} s: ${fewest} of ${workers}`);
  assert.equal(fewest, workers);
});
