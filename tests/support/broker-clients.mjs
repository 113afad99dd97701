// Raw MQTT clients for tests that attack the hub's broker, and the honest pair that runs beside an attack.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import mqttPacket from 'mqtt-packet';

import { described, ownDelay, servingThread } from './core-waits.mjs';
import { buildFolder, eventually } from './program.mjs';

// Sanitizers keep freed memory apart and add their own, so only a plain build's figures are looked at.
export const isPlain = /TALLOWICK_SANITIZE:STRING=\n/.test(
  readFileSync(path.join(buildFolder, 'CMakeCache.txt'), 'utf8'),
);
/** A count of messages to send: a fifth of it under a sanitizer, which looks for faults rather than figures. */
export const sized = (count) => (isPlain ? count : Math.ceil(count / 5));

/**
 * The longest that an attack may keep the honest pair's round trip, and a fresh client's, waiting, in ms, less what the
 * broker's thread and the pair's spent waiting for a core meanwhile.
 */
export const pairPatience = 50;
export const freshPatience = 100;

/** Checks what `honestBeside(...).stop()` gave, in a plain build. */
export function assertFaredWell(fared) {
  if (isPlain) {
    assert(ownDelay(fared.pair) < pairPatience, `the honest pair waited ${described(fared.pair)}`);
    assert(ownDelay(fared.fresh) < freshPatience, `a fresh client waited ${described(fared.fresh)}`);
  }
}

/** What `honestBeside(...).stop()` gave, for a diagnostic. */
export const faredFigures = (fared) =>
  `slowest honest round trip ${described(fared.pair)}, slowest fresh client ${described(fared.fresh)}, ` +
  `in ${fared.passes} passes`;

/**
 * A raw connection whose CONNECT has been answered, with its packets as they come, and a way to send more. It never
 * times out unless given a `keepalive`.
 */
export async function greeted(port, { keepalive = 0 } = {}) {
  const socket = net.connect(port, '127.0.0.1').on('error', () => {});
  const parser = mqttPacket.parser();
  const client = { socket, packets: [] };
  parser.on('packet', (packet) => client.packets.push(packet));
  socket.on('data', (data) => parser.parse(data));
  client.send = (packet) => socket.write(mqttPacket.generate(packet));
  client.count = (cmd) => client.packets.filter((packet) => packet.cmd === cmd).length;
  client.send({ cmd: 'connect', protocolVersion: 4, clientId: '', clean: true, keepalive });
  await eventually(() => client.count('connack') === 1);
  return client;
}

/** The thread of `hub` that runs its broker, as the one that answers a client's PINGREQs, if the kernel says. */
export async function brokerThread(hub) {
  const client = await greeted(hub.mqttPort);
  const thread = await servingThread(hub.pid, async () => {
    const answered = once(client.socket, 'data');
    client.send({ cmd: 'pingreq' });
    await answered;
  });
  client.socket.destroy();
  return thread;
}

/** The same, subscribed to `topic` at QoS 1. */
export async function subscriber(port, topic) {
  const client = await greeted(port);
  client.send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic, qos: 1 }] });
  await eventually(() => client.count('suback') === 1);
  return client;
}

/** The same, subscribed to a topic of its own, on which nothing comes. */
export const connected = (port) => subscriber(port, `own/${Math.random()}`);

/**
 * Clients that connect at the same moment. The hub accepts one connection a millisecond, so a client that comes after
 * as many waits that long for them whatever the broker does, and a bound on a fresh client's wait holds only beside a
 * crowd that comes in such groups.
 */
const together = 10;

/** Many at once, but not all at the same moment. */
export async function crowd(count, make) {
  const made = [];
  for (let start = 0; start < count; start += together) {
    const batch = Array.from({ length: Math.min(together, count - start) }, (_, index) => make(start + index));
    made.push(...(await Promise.all(batch)));
  }
  return made;
}

/** As many connections as the hub takes at once. */
const mostConnections = 512;

/**
 * Connects as many clients as the hub takes and lets them go. A process's table of descriptors grows as it fills and
 * never shrinks, and each time it grows the kernel holds the thread that accepts until every core has passed a
 * quiescent point: some milliseconds on a quiet machine, and on a busy one far longer, while no thread of the hub waits
 * for a core. So the table has grown before anything is timed.
 */
export async function growDescriptorTable(hub) {
  const open = () => readdirSync(`/proc/${hub.pid}/fd`).length;
  const before = open();
  const clients = await crowd(mostConnections, () => greeted(hub.mqttPort));
  clients.forEach(({ socket }) => socket.destroy());
  await eventually(() => open() <= before, { what: 'the clients to be gone' });
}

/** Publishes `count` messages of QoS 1 from `publisher` and waits until the broker has taken them all. */
export async function publishAll(publisher, count, packetOf) {
  const before = publisher.count('puback');
  for (let number = 0; number < count; ++number) {
    publisher.send({ ...packetOf(number), qos: 1, messageId: (number % 65_535) + 1 });
  }
  await eventually(() => publisher.count('puback') >= before + count, { limit: 120_000 });
}

/** The honest pair of `honest-mqtt.mjs`, in a process of its own, beside `hub`. `stop` gives how it fared. */
export function honestBeside(t, hub) {
  const script = fileURLToPath(new URL('./honest-mqtt.mjs', import.meta.url));
  const child = spawn(process.execPath, [script, hub.mqttPort, hub.pid], { stdio: ['pipe', 'pipe', 'pipe'] });
  t.after(() => child.kill());
  const output = { stdout: '', stderr: '' };
  child.stdout.on('data', (data) => (output.stdout += data));
  child.stderr.on('data', (data) => (output.stderr += data));
  const ended = once(child, 'exit');
  return {
    async stop() {
      child.stdin.end();
      const [status] = await ended;
      assert.equal(status, 0, output.stderr);
      return JSON.parse(output.stdout);
    },
  };
}
