// Clients that stop reading, half-send packets or leave large wills cannot fill the hub's memory, and cost a client
// that keeps up nothing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import mqttPacket from 'mqtt-packet';

import { buildFolder, eventually, startHub } from '../support/program.mjs';
import { residentMebibytes } from '../support/usage.mjs';

/** The broker's bound on all that it holds for its clients together, in MiB. */
const bound = 128;
const stalledCount = 12;
const rounds = 16;
const payload = Buffer.alloc(2_000_000, 'x');
// Sanitizers keep freed memory apart and add their own, so only a plain build's figures are looked at.
const isPlain = /TALLOWICK_SANITIZE:STRING=\n/.test(readFileSync(path.join(buildFolder, 'CMakeCache.txt'), 'utf8'));

/** A raw connection that has subscribed to `topic` at QoS 1. Gives its socket and the packets it has read. */
async function subscriber(port, topic) {
  const socket = net.connect(port, '127.0.0.1').on('error', () => {});
  const parser = mqttPacket.parser();
  const packets = [];
  parser.on('packet', (packet) => packets.push(packet));
  socket.on('data', (data) => parser.parse(data));
  socket.write(mqttPacket.generate({ cmd: 'connect', protocolVersion: 4, clientId: '', clean: true, keepalive: 0 }));
  socket.write(mqttPacket.generate({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic, qos: 1 }] }));
  await eventually(() => packets.some(({ cmd }) => cmd === 'suback'));
  return { socket, packets };
}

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
