// Clients whose packets make the broker walk far or fill its tables, who leave together or who subscribe and hang up in
// a loop cost an honest pair beside them and a fresh client no more than a turn: its round trip takes less than 50 ms,
// and a fresh client gets through within 100 ms.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import net from 'node:net';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import mqttPacket from 'mqtt-packet';

import {
  assertFaredWell,
  crowd,
  faredFigures,
  greeted,
  honestBeside,
  isPlain,
  pairPatience,
  sized,
} from '../support/broker-clients.mjs';
import { described, ownDelay } from '../support/core-waits.mjs';
import { eventually, startHub } from '../support/program.mjs';

/** A client that has subscribed to `filters` at QoS 0, with what was granted to each. */
async function holder(port, filters) {
  const client = await greeted(port);
  client.send({ cmd: 'subscribe', messageId: 1, subscriptions: filters.map((topic) => ({ topic, qos: 0 })) });
  const ack = await eventually(() => client.packets.find(({ cmd }) => cmd === 'suback'), { limit: 120_000 });
  return Object.assign(client, { granted: ack.granted });
}

/** Publishes from `client` with `inFlight` messages of QoS 1 on their way until `until` resolves. Gives the count. */
async function keepPublishing(client, inFlight, packetOf, until) {
  const acknowledged = client.count('puback');
  let sent = 0;
  let stopped = false;
  until.then(() => (stopped = true));
  while (!stopped) {
    while (sent - (client.count('puback') - acknowledged) < inFlight) {
      sent += 1;
      client.send({ ...packetOf(sent), qos: 1, messageId: (sent % 65_535) + 1 });
    }
    await sleep(1);
  }
  return sent;
}

/**
 * Makes the attackers with `prepare` on a fresh hub, and then has them `attack` for 4 s beside the honest pair, whose
 * waits it checks. Connecting takes the attackers' turns too, but the hub accepts no more than one connection a
 * millisecond, so a fresh client waits for those that came first whatever the broker does.
 */
async function besideHonestPair(t, { prepare, attack }) {
  const hub = await startHub(t);
  const attackers = await prepare(hub.mqttPort);
  const honest = honestBeside(t, hub);
  await sleep(200);
  const outcome = await attack(attackers, sleep(4_000));
  const fared = await honest.stop();
  t.diagnostic(`${outcome ?? ''} ${faredFigures(fared)}`);
  assertFaredWell(fared);
}

/**
 * Each client's filter has 9 levels of "+" or "a" that differ from client to client, and then "+" up to `levels`: a
 * topic of as many levels of "a" matches all of them, along a chain of nodes of its own for each client.
 */
const chainOf = (client, levels) =>
  Array.from({ length: levels }, (_, level) => (level < 9 && (client >> level) & 1 ? 'a' : '+')).join('/');

// 1,598 levels is as many as a client's share of filter bytes takes: mosquitto refuses more than 200.
for (const levels of [1_598, 190]) {
  test(`500 filters of ${levels.toLocaleString('en')} levels that one topic matches hold nobody up`, (t) =>
    besideHonestPair(t, {
      async prepare(port) {
        const holders = await crowd(sized(500), (client) => holder(port, [chainOf(client, levels)]));
        assert(holders.every(({ granted }) => granted[0] === 0));
        return { holders, publisher: await greeted(port) };
      },
      async attack({ holders, publisher }, done) {
        const topic = Array(levels).fill('a').join('/');
        const sent = await keepPublishing(publisher, 8, () => ({ cmd: 'publish', topic, payload: 'x' }), done);
        await eventually(() => holders[0].count('publish') === sent, { limit: 120_000 });
        holders.forEach(({ socket }) => socket.destroy());
        await sleep(500);
        return `${sent} publications to each;`;
      },
    }));
}

test('505 clients that hold 256 filters of 512 bytes each and leave together hold nobody up', (t) =>
  besideHonestPair(t, {
    prepare: (port) =>
      crowd(sized(505), (client) =>
        holder(port, Array.from({ length: 256 }, (_, index) => `f/${client}/${index}/`.padEnd(512, 'f'))),
      ),
    async attack(holders, done) {
      holders.forEach(({ socket }) => socket.destroy());
      await done;
      const filters = holders.reduce((sum, { granted }) => sum + granted.filter((qos) => qos === 0).length, 0);
      return `${filters} filters left;`;
    },
  }));

test('10 clients that name a filter of 1,598 levels 256 times in each SUBSCRIBE hold nobody up', (t) =>
  besideHonestPair(t, {
    prepare: (port) => crowd(10, () => greeted(port)),
    async attack(clients, done) {
      let stopped = false;
      done.then(() => (stopped = true));
      let packets = 0;
      // Each packet walks 409,088 levels, and each client sends the next once the one before is answered.
      await Promise.all(
        clients.map(async (client, number) => {
          const subscriptions = Array(256).fill({ topic: chainOf(number, 1_598), qos: 0 });
          for (let id = 1; !stopped; ++id, ++packets) {
            client.send({ cmd: 'subscribe', messageId: id, subscriptions });
            const ack = await eventually(() => client.packets.find((one) => one.messageId === id), { limit: 120_000 });
            assert.deepEqual(ack.granted, Array(256).fill(0));
          }
        }),
      );
      return `${packets} SUBSCRIBE packets answered;`;
    },
  }));

test('64 clients that subscribe to 10,000 retained messages and hang up in a loop hold nobody up', (t) => {
  const kept = sized(10_000);
  const retained = (number) => ({ cmd: 'publish', topic: `${number}/r`, payload: 'x', retain: true });
  return besideHonestPair(t, {
    async prepare(port) {
      const writer = await greeted(port);
      for (let number = 0; number < kept; ++number) writer.send({ ...retained(number), qos: 1, messageId: number + 1 });
      await eventually(() => writer.count('puback') === kept, { limit: 120_000 });
      return { port, writer };
    },
    async attack({ port, writer }, done) {
      let stopped = false;
      done.then(() => (stopped = true));
      // Replaces and deletes those of the upper half as fast as the hub reads, at QoS 0.
      const churn = (async () => {
        let published = 0;
        while (!stopped) {
          const number = published++;
          const changed = { ...retained(kept / 2 + (number % (kept / 2))), payload: number % 2 ? 'y' : '' };
          if (!writer.socket.write(mqttPacket.generate(changed))) await once(writer.socket, 'drain');
          if (number % 64 === 0) await sleep(0);
        }
        return published;
      })();
      let rounds = 0;
      const loop = async (client) => {
        // Apart, or all 64 would connect again at the same moment, and a fresh client would wait for them to be
        // accepted one a millisecond.
        await sleep(client * 5);
        while (!stopped) {
          // Counts the bytes that come rather than reading them, so that the test can keep up: each retained message
          // takes at least 10.
          const subscriber = net.connect(port, '127.0.0.1').on('error', () => {});
          let received = 0;
          subscriber.on('data', (data) => (received += data.length));
          const send = (packet) => subscriber.write(mqttPacket.generate(packet));
          send({ cmd: 'connect', protocolVersion: 4, clientId: '', clean: true, keepalive: 0 });
          for (let pass = 0; pass < 3 && !stopped; ++pass, ++rounds) {
            const filter = (client + pass) % 2 ? '#' : '+/#';
            const before = received;
            send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic: filter, qos: 0 }] });
            // The third pass hangs up in the middle of the delivery.
            const wanted = 10 * (pass === 2 ? kept / 4 : kept / 2);
            await eventually(() => stopped || received - before >= wanted, { limit: 120_000 });
            if (pass < 2) send({ cmd: 'unsubscribe', messageId: 2, unsubscriptions: [filter] });
          }
          subscriber.destroy();
        }
      };
      await Promise.all(Array.from({ length: 64 }, (_, client) => loop(client)));
      const published = await churn;
      return `${rounds} rounds of subscribers, ${published} retained messages replaced or deleted;`;
    },
  });
});

test('500 clients that hold a filter of 1,598 levels each and leave together while it is matched hold nobody up', (t) =>
  besideHonestPair(t, {
    async prepare(port) {
      const holders = await crowd(sized(500), (client) => holder(port, [chainOf(client, 1_598)]));
      assert(holders.every(({ granted }) => granted[0] === 0));
      return { holders, publisher: await greeted(port) };
    },
    async attack({ holders, publisher }, done) {
      // They go while matches stand half way along their chains, which then have nothing below them.
      const topic = Array(1_598).fill('a').join('/');
      const publishing = keepPublishing(publisher, 8, () => ({ cmd: 'publish', topic, payload: 'x' }), done);
      await eventually(() => holders[0].count('publish') >= 2, { limit: 120_000 });
      holders.forEach(({ socket }) => socket.destroy());
      return `${await publishing} publications, the last after all had left;`;
    },
  }));

test('500 clients that subscribe to filters of 1,598 levels, a few at a time, hold nobody up', async (t) => {
  const hub = await startHub(t);
  // Connected first, since the hub accepts one connection a millisecond, whoever is waiting to be accepted.
  const clients = await crowd(sized(500), () => greeted(hub.mqttPort));
  const honest = honestBeside(t, hub);
  await sleep(200);
  const started = Date.now();
  // A few at a time, so that what the pair waits for is the steps of the table's growth, not a crowd of first turns.
  for (let first = 0; first < clients.length; first += 5) {
    await Promise.all(
      clients.slice(first, first + 5).map(async (client, index) => {
        const topic = chainOf(first + index, 1_598);
        client.send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic, qos: 0 }] });
        const ack = await eventually(() => client.packets.find(({ cmd }) => cmd === 'suback'));
        assert.deepEqual(ack.granted, [0]);
      }),
    );
  }
  const subscribing = Date.now() - started;
  await sleep(200);
  const fared = await honest.stop();
  t.diagnostic(`subscribed in ${subscribing} ms; ${faredFigures(fared)}`);
  assertFaredWell(fared);
  // A table that rehashed 800,000 nodes at once took 60 ms or more, and held up whichever of the two was on its way.
  if (isPlain) assert(ownDelay(fared.fresh) < pairPatience, `a fresh client waited ${described(fared.fresh)}`);
});
