// Clients that stop reading, half-send packets, leave large wills, hold many filters or ask for many retained messages
// cannot fill the hub's memory or hold up its broker, and cost a client that keeps up nothing.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import net from 'node:net';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import mqttPacket from 'mqtt-packet';

import {
  assertFaredWell,
  connected,
  crowd,
  faredFigures,
  greeted,
  growDescriptorTable,
  honestBeside,
  isPlain,
  publishAll,
  sized,
  subscriber,
} from '../support/broker-clients.mjs';
import { eventually, startHub } from '../support/program.mjs';
import { residentMebibytes } from '../support/usage.mjs';

/** The broker's bound on all that it holds for its clients together, in MiB. */
const bound = 128;
const stalledCount = 12;
const rounds = 16;
const payload = Buffer.alloc(2_000_000, 'x');

test('stalled subscribers are cut off before they fill the hub, and a reader gets everything', async (t) => {
  const hub = await startHub(t);
  const idle = residentMebibytes(hub.pid);
  const stalled = [];
  for (let number = 0; number < stalledCount; ++number) {
    const client = await subscriber(hub.mqttPort, `flood/${number}`);
    client.socket.pause();
    stalled.push(client);
  }
  const reader = await subscriber(hub.mqttPort, 'flood/reader');
  const received = () => reader.packets.filter(({ cmd }) => cmd === 'publish');
  reader.socket.on('data', () => {
    for (const packet of received().filter((one) => !one.acknowledged)) {
      packet.acknowledged = true;
      reader.socket.write(mqttPacket.generate({ cmd: 'puback', messageId: packet.messageId }));
    }
  });

  const publisher = await subscriber(hub.mqttPort, 'unused');
  let peak = 0;
  let id = 0;
  for (let round = 0; round < rounds; ++round) {
    for (const topic of [...stalled.keys(), 'reader'].map((name) => `flood/${name}`)) {
      id += 1;
      publisher.socket.write(mqttPacket.generate({ cmd: 'publish', topic, payload, qos: 1, messageId: id }));
      await eventually(() => publisher.packets.some((packet) => packet.cmd === 'puback' && packet.messageId === id));
      peak = Math.max(peak, residentMebibytes(hub.pid));
    }
  }
  await eventually(() => received().length === rounds);
  assert(received().every((packet) => packet.payload.equals(payload)));

  // Those that were cut off read to the end of what the broker had handed over.
  stalled.forEach(({ socket }) => socket.resume());
  await eventually(() => stalled.filter(({ socket }) => socket.readableEnded).length >= stalledCount / 2);
  stalled.forEach(({ socket }) => socket.destroy());
  if (isPlain) {
    assert(peak - idle < bound + 40, `${peak - idle} MiB over idle at the peak`);
    await eventually(() => residentMebibytes(hub.pid) - idle < 50, { what: 'the memory to go back', limit: 5_000 });
  }
});

const strangerCount = 200;
const unfinishedSize = 2_000_000;
const unfinished = mqttPacket
  .generate({ cmd: 'publish', topic: 'half', payload: Buffer.alloc(unfinishedSize + 100) })
  .subarray(0, unfinishedSize);
const hello = (will) =>
  mqttPacket.generate({ cmd: 'connect', protocolVersion: 4, clientId: '', clean: true, keepalive: 0, will });
// A will's topic and message each carry a length of two bytes, so no will is larger than this.
const largestWill = { topic: 'w'.repeat(65_535), payload: Buffer.alloc(65_535, 'w'), qos: 0, retain: false };
const strangers = [
  { what: 'half-sent packets', bytes: Buffer.concat([hello(), unfinished]), held: unfinishedSize },
  {
    what: 'the largest wills and half-sent packets',
    bytes: Buffer.concat([hello(largestWill), unfinished]),
    held: unfinishedSize + 2 * 65_535,
  },
];

for (const { what, bytes, held } of strangers) {
  test(`${strangerCount} strangers with ${what} cannot fill the hub, and a steady client loses nothing`, async (t) => {
    const hub = await startHub(t);
    const steady = await subscriber(hub.mqttPort, 'steady');
    steady.socket.on('data', () => {
      for (const packet of steady.packets.filter((one) => one.cmd === 'publish' && !one.acknowledged)) {
        packet.acknowledged = true;
        steady.socket.write(mqttPacket.generate({ cmd: 'puback', messageId: packet.messageId }));
      }
    });
    let id = 0;
    /** One message there and back, at the pace of a client that waits for each. */
    const echo = async () => {
      id += 1;
      const payload = Buffer.from(`message ${id}`);
      steady.socket.write(mqttPacket.generate({ cmd: 'publish', topic: 'steady', payload, qos: 1, messageId: id }));
      await eventually(() => steady.packets.some(({ cmd, payload: got }) => cmd === 'publish' && got.equals(payload)));
    };
    const idle = residentMebibytes(hub.pid);
    let peak = idle;
    const sampler = setInterval(() => (peak = Math.max(peak, residentMebibytes(hub.pid))), 5);
    t.after(() => clearInterval(sampler));

    const sockets = Array.from({ length: strangerCount }, () => {
      // Reading is how a socket learns that the hub has closed it.
      const socket = net.connect(hub.mqttPort, '127.0.0.1').on('error', () => {}).resume();
      socket.on('close', () => (socket.isClosed = true)).write(bytes);
      return socket;
    });
    const heldByOpen = () => sockets.filter((socket) => !socket.isClosed).length * held;
    await eventually(
      async () => {
        await echo();
        return heldByOpen() <= bound * 1024 * 1024;
      },
      { what: 'the hub to cut off those that hold the most', limit: 20_000 },
    );
    for (let round = 0; round < 20; ++round) await echo();
    clearInterval(sampler);
    t.diagnostic(`${peak - idle} MiB over idle at the peak, ${heldByOpen() / held} connections left`);
    assert(heldByOpen() > (bound / 2) * 1024 * 1024, 'the hub holds what fits into its bound');
    await subscriber(hub.mqttPort, 'afterwards');
    sockets.forEach((socket) => socket.destroy());
    if (isPlain) assert(peak - idle < bound + 40, `${peak - idle} MiB over idle at the peak`);
  });
}

/** Waits up to 10 s for the hub to hold less than `bound` MiB over `base`, and gives how much over it was. */
const memoryBack = (hub, base, bound) =>
  eventually(
    () => {
      const over = residentMebibytes(hub.pid) - base;
      return over < bound && over.toFixed(1);
    },
    { what: 'the memory to go back', limit: 10_000 },
  );

/** `count` clients, each subscribed to the 256 filters that `filterOf(client, index)` names. */
const holders = (port, count, filterOf) =>
  crowd(count, async (client) => {
    const subscriptions = Array.from({ length: 256 }, (_, index) => ({ topic: filterOf(client, index), qos: 1 }));
    const holder = await connected(port);
    holder.send({ cmd: 'subscribe', messageId: 2, subscriptions });
    await eventually(() => holder.count('suback') === 2, { limit: 120_000 });
    return holder;
  });

const longTopic = (number) => `d/${'x/'.repeat(749)}${String(number).padStart(4, '0')}`;
/** Filters of many levels that match none of the long topics, each with its own last level. */
const deepFilters = (client, packet) =>
  Array.from({ length: 256 }, (_, index) => ({ topic: `d/${'+/'.repeat(749)}${client}-${packet}-${index}`, qos: 1 }));

// Each attack gives the clients that it leaves behind. A bound of `peak` MiB over idle holds while it runs, and the
// memory comes back to within 20 MiB of idle in 10 s once its clients have gone.
const attacks = [
  {
    what: '500 subscribers of one topic that stop reading, under a flood of 1-byte messages',
    peak: 200,
    async attack(port) {
      const stalled = await crowd(500, () => subscriber(port, 'flood'));
      stalled.forEach(({ socket }) => socket.pause());
      const publisher = await connected(port);
      await publishAll(publisher, sized(30_000), () => ({ cmd: 'publish', topic: 'flood', payload: 'x' }));
      return [...stalled, publisher];
    },
  },
  {
    what: '100 clients that subscribe to 10,000 retained messages 19 times and never acknowledge',
    peak: 200,
    async attack(port) {
      const writer = await connected(port);
      const retained = (number) => ({ cmd: 'publish', topic: `r/${number}`, payload: 'x', retain: true });
      await publishAll(writer, sized(10_000), retained);
      const greedy = await crowd(100, async () => {
        const client = await connected(port);
        for (let id = 1; id <= 19; ++id) {
          client.send({ cmd: 'subscribe', messageId: id, subscriptions: [{ topic: 'r/#', qos: 1 }] });
        }
        await eventually(() => client.count('suback') === 20, { limit: 120_000 });
        return client;
      });
      return [writer, ...greedy];
    },
  },
  {
    what: '505 clients that each hold 256 filters of 512 bytes',
    attack: (port) => holders(port, 505, (client, index) => `f/${client}/${index}/`.padEnd(512, 'f')),
  },
  {
    what: '400 clients that hold 256 distinct wildcard filters each',
    attack: (port) =>
      holders(port, 400, (client, index) => (index % 2 ? `w/${client}/${index}/+` : `+/${client}/${index}/#`)),
  },
  {
    what: 'SUBSCRIBE packets of 256 deep wildcard filters against 10,000 retained messages on long topics',
    async attack(port) {
      const writer = await connected(port);
      const retained = (number) => ({ cmd: 'publish', topic: longTopic(number), payload: 'x', retain: true });
      await publishAll(writer, sized(10_000), retained);
      const searchers = await crowd(8, async (client) => {
        const searcher = await connected(port);
        for (let packet = 0; packet < 4; ++packet) {
          searcher.send({ cmd: 'subscribe', messageId: packet + 2, subscriptions: deepFilters(client, packet) });
        }
        return searcher;
      });
      await eventually(() => searchers.every((searcher) => searcher.count('suback') === 5), { limit: 120_000 });
      return [writer, ...searchers];
    },
  },
];

for (const { what, peak: peakBound, attack } of attacks) {
  test(`${what}: an honest pair beside them loses nothing, and the memory comes back`, async (t) => {
    const hub = await startHub(t);
    const idle = residentMebibytes(hub.pid);
    await growDescriptorTable(hub);
    let peak = idle;
    const sampler = setInterval(() => (peak = Math.max(peak, residentMebibytes(hub.pid))), 5);
    t.after(() => clearInterval(sampler));
    const honest = honestBeside(t, hub);

    const attackers = await attack(hub.mqttPort);
    await sleep(500);
    attackers.forEach(({ socket }) => socket.destroy());
    const fared = await honest.stop();
    clearInterval(sampler);
    const gone = Date.now();
    t.diagnostic(`${(peak - idle).toFixed(0)} MiB over idle at the peak; ${faredFigures(fared)}`);
    assertFaredWell(fared);
    if (isPlain) {
      if (peakBound) assert(peak - idle <= peakBound, `${peak - idle} MiB over idle at the peak`);
      const over = await memoryBack(hub, idle, 20);
      t.diagnostic(`back to ${over} MiB over idle ${Date.now() - gone} ms after they left`);
    }
  });
}

/** A client that promises to speak at least once a second and then never does, so that the broker ends it. */
async function silent(port) {
  const client = await greeted(port, { keepalive: 1 });
  client.socket.on('close', () => (client.closed = Date.now()));
  return client;
}

test('the memory of many filters comes back though the broker looks at its clock while they go', async (t) => {
  const hub = await startHub(t);
  const idle = residentMebibytes(hub.pid);
  const leaving = await holders(hub.mqttPort, 400, (client, index) =>
    index % 2 ? `w/${client}/${index}/+` : `+/${client}/${index}/#`,
  );
  // The broker looks at its clock at each client's deadline, so these make it look every few milliseconds from 1.5 s
  // after the first of them came, for as long as the holders' filters are being taken out.
  const clocks = [await silent(hub.mqttPort)];
  const first = Date.now();
  while (clocks.length < 100) {
    await sleep(5);
    clocks.push(await silent(hub.mqttPort));
  }
  await sleep(first + 1_550 - Date.now());
  const left = Date.now();
  leaving.forEach(({ socket }) => socket.destroy());
  await eventually(() => clocks.every(({ closed }) => closed), { what: 'the silent clients to be ended' });
  const looks = clocks.filter(({ closed }) => closed > left).length;
  assert(looks > 10, `the broker looked at its clock ${looks} times after the holders left`);
  if (isPlain) {
    const over = await memoryBack(hub, idle, 20);
    t.diagnostic(`back to ${over} MiB over idle ${Date.now() - left} ms after they left, ${looks} looks meanwhile`);
  }
});

test('the memory of deleted retained messages comes back, with no other traffic to free it', async (t) => {
  const hub = await startHub(t);
  const honest = honestBeside(t, hub);
  const writer = await connected(hub.mqttPort);
  await sleep(500);
  const before = residentMebibytes(hub.pid);
  const retained = (payload) => (number) => ({ cmd: 'publish', topic: `kept/${number}`, payload, retain: true });
  await publishAll(writer, sized(9_000), retained(Buffer.alloc(1024, 'r')));
  const held = residentMebibytes(hub.pid) - before;
  await publishAll(writer, sized(9_000), retained(Buffer.alloc(0)));
  const deleted = Date.now();
  if (isPlain) {
    const over = await memoryBack(hub, before, 4);
    t.diagnostic(`${held.toFixed(1)} MiB held, and ${over} MiB ${Date.now() - deleted} ms after they were deleted`);
  }
  writer.socket.destroy();
  assertFaredWell(await honest.stop());
});

/** What the kernel holds for the sockets of the hub's broker, sent or received, in MiB. */
function kernelMebibytes(port) {
  const { stdout } = spawnSync('ss', ['-tmnH', 'state', 'all', `sport = :${port}`], { encoding: 'utf8' });
  let bytes = 0;
  for (const [, memory] of stdout.matchAll(/skmem:\(([^)]*)\)/g)) {
    const fields = Object.fromEntries([...memory.matchAll(/([a-z]+)(\d+)/g)].map(([, name, value]) => [name, value]));
    bytes += Number(fields.r) + Number(fields.w);
  }
  return bytes / 1024 / 1024;
}

test("400 stalled subscribers of large messages hold a bounded share of the host's memory in the kernel", async (t) => {
  const hub = await startHub(t);
  await growDescriptorTable(hub);
  const honest = honestBeside(t, hub);
  const count = sized(400);
  const stalled = await crowd(count, (number) => subscriber(hub.mqttPort, `large/${number}`));
  stalled.forEach(({ socket }) => socket.pause());
  let peak = 0;
  const sample = () => (peak = Math.max(peak, kernelMebibytes(hub.mqttPort)));
  const sampler = setInterval(sample, 100);
  t.after(() => clearInterval(sampler));
  const publisher = await connected(hub.mqttPort);
  const large = Buffer.alloc(1024 * 1024, 'l');
  const message = (number) => ({ cmd: 'publish', topic: `large/${number % count}`, payload: large });
  await publishAll(publisher, 2 * count, message);
  await sleep(1_000);
  clearInterval(sampler);
  sample();
  const fared = await honest.stop();
  t.diagnostic(`${peak.toFixed(0)} MiB in the kernel at the peak; ${faredFigures(fared)}`);
  [...stalled, publisher].forEach(({ socket }) => socket.destroy());
  assert(peak <= sized(300), `${peak.toFixed(0)} MiB in the kernel`);
  assertFaredWell(fared);
});
