// An honest pair of MQTT clients, run as a process of its own so that an attack driven from the test's own event loop
// does not slow it: a publisher and a subscriber pass messages, each sent once the one before has arrived, and a fresh
// client connects, subscribes and gets its own message back, in turns.
//
// Usage: node honest-mqtt.mjs PORT HUB_PID. It goes on until its standard input ends, then prints one line of JSON with
// the passes made and, for each kind of round trip, the one that kept it waiting longest once the time that the hub's
// broker thread and this process's own thread spent waiting for a core is taken out: what it took and what they
// waited, in milliseconds. A message that is lost, changed or late by more than 20 seconds ends it with status 1.
import net from 'node:net';
import { setTimeout as sleep } from 'node:timers/promises';

import mqttPacket from 'mqtt-packet';

import { ownDelay, servingThread, stopwatch, threadOf } from './core-waits.mjs';

const port = Number(process.argv[2]);
const hubPid = Number(process.argv[3]);
const patience = 20_000;

/** A raw connection whose packets wake whoever waits for one. */
function client() {
  const socket = net.connect(port, '127.0.0.1').on('error', () => {});
  socket.setNoDelay(true);
  const parser = mqttPacket.parser();
  const waiting = [];
  parser.on('packet', (packet) => {
    if (packet.cmd === 'publish' && packet.qos > 0) send({ cmd: 'puback', messageId: packet.messageId });
    const index = waiting.findIndex(({ wanted }) => wanted(packet));
    if (index >= 0) waiting.splice(index, 1)[0].resolve(packet);
  });
  socket.on('data', (data) => parser.parse(data));
  const send = (packet) => socket.write(mqttPacket.generate(packet));
  /** The next packet for which `wanted` holds. */
  const next = (wanted, what) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`no ${what} within ${patience} ms`)), patience);
      const arrived = (packet) => {
        clearTimeout(timer);
        resolve(packet);
      };
      waiting.push({ wanted, resolve: arrived });
    });
  return { socket, send, next };
}

async function subscribed(topic) {
  const one = client();
  const acknowledged = one.next(({ cmd }) => cmd === 'suback', 'SUBACK');
  one.send({ cmd: 'connect', protocolVersion: 4, clientId: '', clean: true, keepalive: 0 });
  one.send({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic, qos: 1 }] });
  await acknowledged;
  return one;
}

let ended = false;
process.stdin.on('end', () => (ended = true)).resume();

const reader = await subscribed('honest/a/b/c');
const writer = await subscribed('honest/unused');
let passes = 0;

/** One message from the writer to the reader. */
async function passOne() {
  passes += 1;
  const payload = `honest ${passes}`;
  const arrived = reader.next(({ cmd }) => cmd === 'publish', `honest message ${passes}`);
  writer.send({ cmd: 'publish', topic: 'honest/a/b/c', payload, qos: 1, messageId: (passes % 65_535) + 1 });
  if (String((await arrived).payload) !== payload) throw new Error(`honest message ${passes} came out of order`);
}

/** A fresh client that connects, subscribes and gets its own message back. */
async function freshOne() {
  const fresh = await subscribed(`fresh/${passes}`);
  const back = fresh.next(({ cmd }) => cmd === 'publish', 'a fresh client its own message');
  fresh.send({ cmd: 'publish', topic: `fresh/${passes}`, payload: `fresh ${passes}`, qos: 1, messageId: 1 });
  await back;
  fresh.socket.destroy();
}

// Every round trip goes through the broker's thread, which reads, routes and writes, and through this one.
const threads = [await servingThread(hubPid, passOne), threadOf(process.pid)].filter(Boolean);
const slowest = { pair: { took: 0, waited: 0 }, fresh: { took: 0, waited: 0 } };
const timed = async (kind, roundTrip) => {
  const timing = stopwatch(threads);
  await roundTrip();
  const trip = timing();
  if (ownDelay(trip) > ownDelay(slowest[kind])) slowest[kind] = trip;
};
while (!ended) {
  await timed('pair', passOne);
  await timed('fresh', freshOne);
  await sleep(10);
}
reader.socket.destroy();
writer.socket.destroy();
console.log(JSON.stringify({ passes, ...slowest }));
