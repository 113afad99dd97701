// Clients that subscribe and stop reading cannot fill the hub's memory, and cost a reading client nothing.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import mqttPacket from 'mqtt-packet';

import { buildFolder, eventually, startHub } from '../support/program.mjs';
import { residentMebibytes } from '../support/usage.mjs';

/** The broker's bound on all backlogs together, in MiB. */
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
