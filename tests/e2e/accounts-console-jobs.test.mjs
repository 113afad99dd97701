import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import test from 'node:test';

import { password, startAccountsHub } from '../support/accounts.mjs';
import { chat, replyOf, startConsole } from '../support/console.mjs';
import { eventually, temporaryFolder, writeCertificate } from '../support/program.mjs';
import { connectBroker, fillRoom } from '../support/room_jobs.mjs';

function isOnBrokerPort(peer, hub) {
  return execFileSync('ss', ['-Htnp', `dport = :${hub.mqttPort}`]).includes(`pid=${peer.process.pid},`);
}

test('two signed-in consoles exchange jobs', async (t) => {
  const plainHub = await startAccountsHub(t);
  const { room, ada, bob } = await fillRoom(plainHub, ['ada', 'bob']);
  const cwd = temporaryFolder(t);
  const env = { SSL_CERT_FILE: writeCertificate(cwd, 'IP:::ffff:127.0.0.1') };
  const tlsHub = await startAccountsHub(t, { cluster: plainHub.cluster, host: '[::ffff:127.0.0.1]', cwd });

  for (const [road, hub] of Object.entries({ socket: plainHub, tcp: tlsHub })) {
    await t.test(`over ${road}, sealed against anybody on the broker's port`, async (t) => {
      const [host, asker] = [await startConsole(t, { env }), await startConsole(t, { env })];
      await host.signIn(hub, ada.username, password);
      await asker.signIn(hub, bob.username, password);
      for (const peer of [host, asker]) await peer.act('join', { room });

      const overheard = [];
      const listener = await connectBroker(t, hub);
      listener.on('message', (topic, payload) => overheard.push([topic, payload]));
      await listener.subscribeAsync('t1/#', { qos: 1 });

      await host.launch({ name: road, alias: road });
      for (const prompt of ['The first secret', 'The second secret']) {
        assert.equal(replyOf(await asker.ok('/turn', chat(road, prompt))), `DEMO ${prompt}`);
      }
      assert.equal(isOnBrokerPort(host, hub), road === 'tcp');

      await eventually(() => overheard.length === 4);
      assert(overheard.every(([, payload]) => !payload.includes('secret')));
      const tickets = [0, 2].map((at) => overheard[at][1].subarray(0, 32).toString());
      assert.notEqual(...tickets);
      assert.deepEqual(
        [1, 3].map((at) => overheard[at][0]),
        tickets.map((ticket) => `t1/rooms/${room}/result/${ticket}`),
      );
    });
  }
});
