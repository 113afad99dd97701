// What a client makes the hub's broker look up, in its tables or among its retained messages, costs that client alone:
// texts chosen to share one hash, and a search that waits for a client that has stopped reading, go on at the pace of
// any others.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import {
  assertFaredWell,
  brokerThread,
  connected,
  crowd,
  honestBeside,
  isPlain,
  publishAll,
  sized,
} from '../support/broker-clients.mjs';
import { collidingTexts, controlTexts } from '../support/colliding-texts.mjs';
import { described, ownDelay, stopwatch, threadOf } from '../support/core-waits.mjs';
import { eventually, startHub } from '../support/program.mjs';

/**
 * The longest that a search for retained messages may keep a client that reads again waiting, in ms, less what the
 * broker's thread and the test's spent waiting for a core meanwhile.
 */
const honestLimit = isPlain ? 100 : 500;
const filtersEach = 256;

/**
 * Holds the first texts as filters, 256 to a client, then publishes to each of the others, on which nobody listens.
 * Gives the slowest SUBACK in ms, and what the publications took and how long `broker`, the hub's broker thread, waited
 * for a core meanwhile. The test's own thread writes and reads while the broker works, so its waits overlap the
 * broker's, and only the broker's are taken out.
 */
async function holdAndPublish(port, broker, texts, held) {
  let slowest = 0;
  const holders = await crowd(held / filtersEach, async (client) => {
    const holder = await connected(port);
    const own = texts.slice(client * filtersEach, (client + 1) * filtersEach);
    const subscriptions = own.map((topic) => ({ topic, qos: 1 }));
    const started = Date.now();
    holder.send({ cmd: 'subscribe', messageId: 2, subscriptions });
    await eventually(() => holder.count('suback') === 2, { limit: 120_000 });
    slowest = Math.max(slowest, Date.now() - started);
    return holder;
  });
  const publisher = await connected(port);
  const timing = stopwatch([broker].filter(Boolean));
  const others = texts.slice(held);
  await publishAll(publisher, others.length, (number) => ({ cmd: 'publish', topic: others[number], payload: 'x' }));
  const publishing = timing();
  [...holders, publisher].forEach(({ socket }) => socket.destroy());
  return { slowest, publishing };
}

/** Holds and publishes the texts on a hub of its own, with the honest pair beside. */
async function attackWith(t, texts, held) {
  const hub = await startHub(t);
  const broker = await brokerThread(hub);
  const honest = honestBeside(t, hub);
  const costs = await holdAndPublish(hub.mqttPort, broker, texts, held);
  const fared = await honest.stop();
  return { ...costs, fared };
}

test('filters whose texts share one standard hash cost no more than others of their length', async (t) => {
  const held = sized(10_240);
  const count = held + sized(6_000);
  // Beside a control on the same machine at nearly the same time, which a busy machine slows as much.
  const control = await attackWith(t, controlTexts(count), held);
  const colliding = await attackWith(t, collidingTexts(count), held);
  const figures = (figure) => [colliding, control].map(figure).join(' against ');
  t.diagnostic(
    `slowest SUBACK ${figures(({ slowest }) => `${slowest} ms`)}, ` +
      `publications ${figures(({ publishing }) => described(publishing))}, ` +
      `slowest honest round trip ${figures(({ fared }) => described(fared.pair))}, ` +
      `slowest fresh client ${figures(({ fared }) => described(fared.fresh))}`,
  );
  const limit = 2 * ownDelay(control.publishing) + 100;
  assert(ownDelay(colliding.publishing) <= limit, `the publications took ${described(colliding.publishing)}`);
  assertFaredWell(colliding.fared);
  assertFaredWell(control.fared);
});

/** A client subscribed to `filters` at QoS 0. */
async function retainedReader(port, filters) {
  const reader = await connected(port);
  reader.send({ cmd: 'subscribe', messageId: 2, subscriptions: filters.map((topic) => ({ topic, qos: 0 })) });
  return reader;
}

/** Retains `count` messages of 2 KB on topics under `prefix/`. */
async function retainMany(port, count, prefix = 'kept') {
  const writer = await connected(port);
  const payload = Buffer.alloc(2_000, 'r');
  const retained = (number) => ({ cmd: 'publish', topic: `${prefix}/${number}`, payload, retain: true });
  await publishAll(writer, count, retained);
  return writer;
}

/** How many copies of each retained message have come, as a sorted list of the counts that occur. */
function copies(reader) {
  const counts = new Map();
  for (const { topic, retain } of reader.packets.filter(({ cmd }) => cmd === 'publish')) {
    assert(retain, topic);
    counts.set(topic, (counts.get(topic) ?? 0) + 1);
  }
  return [...new Set(counts.values())].sort();
}

// With nobody else about, so that no other client's packet happens to wake the broker.
test('retained messages go on as soon as a client that stopped reading takes more', async (t) => {
  const hub = await startHub(t);
  // The hub's broker thread and the test's own, through which the reader's messages pass.
  const threads = [await brokerThread(hub), threadOf(process.pid)].filter(Boolean);
  const count = sized(5_000);
  const writer = await retainMany(hub.mqttPort, count);
  const reader = await retainedReader(hub.mqttPort, ['kept/#']);
  // Early, while the kernel keeps little for the client: it grows the buffer of one that reads.
  await eventually(() => reader.count('publish') > 0);
  reader.socket.pause();
  await sleep(3_000);
  // What each wait between two reads took, and how long the two threads waited for a core meanwhile.
  const sinceResumed = stopwatch(threads);
  const reads = [sinceResumed()];
  reader.socket.on('data', () => reads.push(sinceResumed()));
  reader.socket.resume();
  await eventually(() => reader.count('publish') === count, { limit: 120_000 });
  const gaps = reads.slice(1).map(({ took, waited }, index) => ({
    took: took - reads[index].took,
    waited: waited - reads[index].waited,
  }));
  // Nothing may be left to come by then, where the kernel holds all the messages for the client.
  const none = { took: 0, waited: 0 };
  const gap = gaps.reduce((longest, one) => (ownDelay(one) > ownDelay(longest) ? one : longest), none);
  t.diagnostic(`the longest wait after reading again was ${described(gap)}`);
  assert.deepEqual(copies(reader), [1]);
  assert(ownDelay(gap) < honestLimit, `${described(gap)} without a message`);
  [writer, reader].forEach(({ socket }) => socket.destroy());
});

test('each subscription gets every retained message once, however often it names the filter', async (t) => {
  const hub = await startHub(t);
  const count = sized(2_000);
  const writer = await retainMany(hub.mqttPort, count);

  const twice = await retainedReader(hub.mqttPort, ['kept/#', 'kept/#']);
  await eventually(() => twice.count('publish') >= count, { limit: 120_000 });

  // Subscribed to again while the search for the first subscription waits for the client to read.
  const again = await retainedReader(hub.mqttPort, ['kept/#']);
  await eventually(() => again.count('publish') > 0);
  again.socket.pause();
  again.send({ cmd: 'subscribe', messageId: 3, subscriptions: [{ topic: 'kept/#', qos: 0 }] });
  await sleep(200);
  again.socket.resume();
  await eventually(() => again.count('publish') >= count && again.count('suback') === 3, { limit: 120_000 });
  // Whatever is still to come.
  await sleep(isPlain ? 1_000 : 5_000);

  assert.deepEqual(copies(twice), [2]);
  assert.deepEqual(copies(again), [2]);
  [writer, twice, again].forEach(({ socket }) => socket.destroy());
});

/**
 * Subscribes the reader to `filter` with a retained message of its own, and waits for that copy. Searches go in the
 * order of their subscriptions, so whatever earlier ones were still to send has come by then.
 */
async function settled(reader, writer) {
  const topic = `sentinel/${Math.random()}`;
  writer.send({ cmd: 'publish', topic, payload: 'last', qos: 1, messageId: 1, retain: true });
  await eventually(() => writer.count('puback') > 0);
  reader.send({ cmd: 'subscribe', messageId: 9, subscriptions: [{ topic, qos: 0 }] });
  await eventually(() => reader.packets.some((packet) => packet.topic === topic));
  return reader.packets.filter((packet) => packet.cmd === 'publish' && packet.topic !== topic);
}

test('a message retained while a search is under way reaches its subscriber once, live', async (t) => {
  const hub = await startHub(t);
  // Far more than the kernel and the broker hold for a client that does not read.
  const count = 5_000;
  const writer = await retainMany(hub.mqttPort, count, 'q');
  const reader = await connected(hub.mqttPort);
  const firstCopy = once(reader.socket, 'data');
  reader.send({ cmd: 'subscribe', messageId: 2, subscriptions: [{ topic: 'q/#', qos: 0 }] });
  await firstCopy;
  reader.socket.pause();
  // On the topic that the search reaches last, which it would find if it went by what the store holds now.
  const late = await connected(hub.mqttPort);
  late.send({ cmd: 'publish', topic: 'q/~', payload: 'late', qos: 1, messageId: 1, retain: true });
  await eventually(() => late.count('puback') === 1);
  reader.socket.resume();

  const copies = await settled(reader, late);
  const lateCopies = copies.filter(({ topic }) => topic === 'q/~');
  assert.deepEqual(
    lateCopies.map(({ retain }) => retain),
    [false],
  );
  assert.equal(copies.length, count + 1);
  assert(copies.every(({ topic, retain }) => retain === (topic !== 'q/~')));
  assert.equal(new Set(copies.map(({ topic }) => topic)).size, count + 1);
  // The search was still under way when the late message came.
  assert(copies.indexOf(lateCopies[0]) < count, 'the late message came after all the retained copies');
  [writer, reader, late].forEach(({ socket }) => socket.destroy());
});

test('one SUBSCRIBE gives the retained copies that its entries would give one after another', async (t) => {
  const hub = await startHub(t);
  const writer = await connected(hub.mqttPort);
  writer.send({ cmd: 'publish', topic: 'a/t', payload: 'k', qos: 2, messageId: 2, retain: true });
  await eventually(() => writer.count('pubrec') === 1);
  // Each entry's copy at its own QoS, in the order of the entries, wherever a filter named again stands.
  const cases = [
    [[['a/#', 2], ['a/+', 0], ['a/#', 1]], [2, 0, 1]],
    [[['a/+', 1], ['a/#', 0], ['b', 2], ['a/+', 2], ['a/t', 0]], [1, 0, 2, 0]],
    [[['a/t', 0], ['a/t', 0], ['+/t', 1], ['a/t', 2]], [0, 0, 1, 2]],
  ];
  for (const [entries, expected] of cases) {
    const reader = await connected(hub.mqttPort);
    const subscriptions = entries.map(([topic, qos]) => ({ topic, qos }));
    reader.send({ cmd: 'subscribe', messageId: 2, subscriptions });
    const copies = await settled(reader, writer);
    assert.deepEqual(
      copies.map(({ qos }) => qos),
      expected,
      JSON.stringify(entries),
    );
    reader.socket.destroy();
  }
  writer.socket.destroy();
});
