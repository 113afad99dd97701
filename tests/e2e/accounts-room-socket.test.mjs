import assert from 'node:assert/strict';
import { once } from 'node:events';
import test from 'node:test';

import { generate } from 'mqtt-packet';
import WebSocket from 'ws';

import { startAccountsHub } from '../support/accounts.mjs';
import { eventually } from '../support/program.mjs';
import {
  connectBroker,
  connectSocket,
  fillRoom,
  issue,
  outcomeOf,
  randomId,
  register,
  roomOperation,
  socketHeaders,
  socketUrl,
  topicOf,
} from '../support/room_jobs.mjs';

const packetLimit = 2 * 1024 * 1024;
const connectPacket = (fields) => generate({ cmd: 'connect', clientId: 'test', ...fields });
const subscribePacket = (topic) => generate({ cmd: 'subscribe', messageId: 1, subscriptions: [{ topic, qos: 1 }] });
const pingPacket = generate({ cmd: 'pingreq' });

/** The open WebSocket, with the bytes that it has `received`, or the refusal as in "403 denied". */
function upgrade(t, hub, headers, protocols = ['mqtt']) {
  const socket = Object.assign(new WebSocket(socketUrl(hub), protocols, { headers }), { received: Buffer.alloc(0) });
  t.after(() => socket.terminate());
  socket.on('message', (bytes) => (socket.received = Buffer.concat([socket.received, bytes])));
  return new Promise((resolve, reject) => {
    socket.on('error', reject).on('open', () => resolve(socket));
    socket.on('unexpected-response', async (request, response) => {
      resolve(`${response.statusCode} ${await response.toArray()}`);
    });
  });
}

/** Whether the socket outlives what `act` sends: only then is a ping that follows it answered. */
function survives(client, act) {
  return new Promise((resolve) => {
    client.on('close', () => resolve(false));
    const ping = () => {
      client.on('packetreceive', ({ cmd }) => cmd === 'pingresp' && resolve(true));
      client.stream.write(pingPacket);
    };
    act(client).then(ping, () => {});
  });
}

test('admission to the room socket', async (t) => {
  const hub = await startAccountsHub(t);
  const { room, ada, guest } = await fillRoom(hub, ['ada', 'guest']);
  const member = socketHeaders(ada, room);

  const refusals = [
    [{}, [], '401 expired'],
    [socketHeaders({ token: '0'.repeat(64) }, room), ['mqtt'], '401 expired'],
    [{ authorization: member.authorization }, ['mqtt'], '400 badInput'],
    [socketHeaders(ada, 65536 + room), ['mqtt'], '400 badInput'],
    [socketHeaders(ada, ada.personalRoom), ['mqtt'], '403 denied'],
    [socketHeaders(guest, room), [], '403 denied'],
    [member, [], '400 badInput'],
    [member, ['MQTT'], '400 badInput'],
  ];
  for (const [index, [headers, protocols, expected]] of refusals.entries()) {
    assert.equal(await upgrade(t, hub, headers, protocols), expected, `case ${index}`);
  }
  assert.equal((await roomOperation({ hub }, '..', 'mqtt')).status, 400, 'not an upgrade');

  await t.test('256 are open at a time, and a malformed packet frees its own slot alone', async (t) => {
    const clients = [];
    while (clients.length < 256) clients.push(await connectSocket(t, ada, room));
    assert.equal(await upgrade(t, hub, member), '429 slowDown');

    assert(!(await survives(clients.pop(), async (client) => client.stream.write(Buffer.from([0xf0, 0])))));
    const next = await eventually(async () => (await upgrade(t, hub, member, ['other', 'mqtt'])).protocol);
    assert.equal(next, 'mqtt');
    assert(clients.every((client) => client.connected));
  });
});

test('rights on the room socket', async (t) => {
  const hub = await startAccountsHub(t);
  const { room, root, ada, bob, eve } = await fillRoom(hub, ['ada', 'bob', 'eve']);
  const { instance } = await register(ada, room);
  const sibling = (await register(ada, room, { name: 'sibling' })).instance;
  const rival = (await register(eve, room, { name: 'rival' })).instance;

  // Bob has asked Ada's worker for two jobs, of which it has claimed one. Eve, another member, knows both tickets.
  const { ticket: pending } = await issue(bob, room, instance);
  const { ticket: claimed } = await issue(bob, room, instance);
  const { ticket: rivalTicket } = await issue(eve, room, instance);
  await roomOperation(ada, room, 'claim', { instance, ticket: claimed });

  const task = (id) => topicOf(room, 'task', id);
  const result = (id) => topicOf(room, 'result', id);
  const job = (ticket, size = 80) => ticket.padEnd(size, '.');
  const subscribe = (topics, qos = 1) => (client) => client.subscribeAsync(topics, { qos });
  const publish = (topic, payload, options) => (client) => client.publishAsync(topic, payload, { qos: 1, ...options });
  const largest = packetLimit - 8 - task(instance).length;

  const requester = [bob, result(pending)];
  const worker = [ada, task(instance)];
  const allowed = {
    'a requester listens for its result': [[bob], subscribe(result(pending))],
    'a requester sends its job': [requester, publish(task(instance), job(pending))],
    'a requester sends the largest packet': [requester, publish(task(instance), job(pending, largest))],
    'a worker listens for its tasks': [[ada], subscribe(task(instance))],
    'a worker answers what it has claimed': [worker, publish(result(claimed), job('', 41))],
  };
  const refused = {
    'a requester listens after the claim': [[bob], subscribe(result(claimed))],
    'a requester listens for an unknown ticket': [[bob], subscribe(result(randomId()))],
    'a requester listens at QoS 0': [[bob], subscribe(result(pending), 0)],
    'a requester sends before it listens': [[bob], publish(task(instance), job(pending))],
    'a requester sends to another worker': [requester, publish(task(sibling), job(pending))],
    'a requester sends into another room': [requester, publish(topicOf(room + 1, 'task', instance), job(pending))],
    'a requester sends under another ticket': [requester, publish(task(instance), job(rivalTicket))],
    'a requester sends at QoS 0': [requester, publish(task(instance), job(pending), { qos: 0 })],
    'a requester sends at QoS 2': [requester, publish(task(instance), job(pending), { qos: 2 })],
    'a requester has its job retained': [requester, publish(task(instance), job(pending), { retain: true })],
    'a requester sends one byte too many': [requester, publish(task(instance), job(pending, largest + 1))],
    'a requester answers itself': [requester, publish(result(pending), job(pending))],
    'a worker listens with two filters': [[ada], subscribe([task(instance), task(sibling)])],
    'a worker listens a second time': [worker, subscribe(task(sibling))],
    'a worker listens in another room': [[ada], subscribe(topicOf(room + 1, 'task', instance))],
    'a worker listens on another kind of topic': [[ada], subscribe(topicOf(room, 'probe', instance))],
    'a worker stops listening': [worker, (client) => client.unsubscribeAsync(task(instance))],
    'a worker answers before it has claimed': [worker, publish(result(pending), job(''))],
    'a worker answers with nothing sealed': [worker, publish(result(claimed), job('', 40))],
    'a worker answers for its sibling': [[ada, task(sibling)], publish(result(claimed), job(''))],
    'a worker sends a job': [worker, publish(task(sibling), job(claimed))],
    'another member listens to the tasks': [[eve], subscribe(task(instance))],
    'another member listens to the result': [[eve], subscribe(result(pending))],
    'another member listens to the whole room': [[eve], subscribe(`t1/rooms/${room}/#`)],
    'another member listens to every result': [[eve], subscribe(result('+'))],
    'another member forges an answer as a worker': [[eve, task(rival)], publish(result(claimed), job(''))],
    'another member forges an answer as a requester': [[eve, result(rivalTicket)], publish(result(claimed), job(''))],
    'another member sends the job': [[eve, result(rivalTicket)], publish(task(instance), job(pending))],
  };

  const seen = [];
  const observer = (await connectBroker(t, hub)).on('message', (topic) => seen.push(topic));
  await observer.subscribeAsync('t1/#', { qos: 1 });
  /** The topics of all that has reached the broker since the last call. */
  async function reachedBroker() {
    await observer.publishAsync('t1/end', '', { qos: 1 });
    await eventually(() => seen.includes('t1/end'));
    return seen.splice(0).slice(0, -1);
  }

  for (const [name, [[session, subscription], act]] of Object.entries({ ...allowed, ...refused })) {
    await t.test(`${name}: ${name in allowed ? 'allowed' : 'refused'}`, async (t) => {
      const client = await connectSocket(t, session, room, { keepalive: 0 });
      if (subscription) await subscribe(subscription)(client);
      assert.equal(await survives(client, act), name in allowed);
    });
  }
  assert.deepEqual(await reachedBroker(), [task(instance), task(instance), result(claimed)]);

  await t.test('another member cannot claim the job, nor take over a connection by its identifier', async (t) => {
    for (const as of [instance, rival]) {
      assert.equal(outcomeOf(await roomOperation(eve, room, 'claim', { instance: as, ticket: pending })), '403 denied');
    }
    const victim = await connectSocket(t, ada, room, { clientId: 'same' });
    await connectSocket(t, eve, room, { clientId: 'same' });
    assert(await survives(victim, subscribe(task(instance))));
  });

  await t.test('a requester cannot send its job again after the claim', async (t) => {
    const { ticket } = await issue(bob, room, instance);
    const client = await connectSocket(t, bob, room);
    await subscribe(result(ticket))(client);
    await roomOperation(ada, room, 'claim', { instance, ticket });
    assert(!(await survives(client, publish(task(instance), job(ticket)))));
  });

  await t.test('packets may be split and joined, but a message with a fault is dropped whole', async (t) => {
    const jobPacket = generate({ cmd: 'publish', messageId: 2, qos: 1, topic: task(instance), payload: job(pending) });
    const opening = Buffer.concat([connectPacket({ username: '' }), subscribePacket(result(pending))]);
    const sendAll = async (messages) => {
      const socket = await upgrade(t, hub, socketHeaders(bob, room));
      messages.forEach((message) => socket.send(message));
      return socket;
    };

    const split = await sendAll([opening.subarray(0, 1), opening.subarray(1, 40), opening.subarray(40)]);
    await eventually(() => split.received.toString('hex') === '20020000' + '9003000101');

    const faults = {
      'a first packet other than CONNECT': [pingPacket],
      'a user name': [connectPacket({ username: 'bob' })],
      'a will': [connectPacket({ will: { topic: task(instance), payload: job(pending) } })],
      'a lasting session': [connectPacket({ clean: false })],
      'a text message': [connectPacket().toString()],
      'a second CONNECT behind a good job': [Buffer.concat([opening, jobPacket, connectPacket()])],
      'a packet that declares too much': [Buffer.concat([opening, Buffer.from([0x32, 0x81, 0x80, 0x80, 0x01])])],
    };
    for (const [name, messages] of Object.entries(faults)) {
      const socket = await sendAll(messages);
      await Promise.race([once(socket, 'close'), once(socket, 'message')]);
      assert.equal(socket.received.length, 0, name);
    }
    assert.deepEqual(await reachedBroker(), []);
  });

  await t.test('the identifier in a CONNECT is replaced whatever it holds', async (t) => {
    for (const clientId of ['a\u0001b', 'a\tb', 'a\u007fb', 'a\u0085b']) {
      const socket = await upgrade(t, hub, socketHeaders(bob, room));
      socket.send(connectPacket({ clientId }));
      await Promise.race([once(socket, 'close'), once(socket, 'message')]);
      assert.equal(socket.received.toString('hex'), '20020000', JSON.stringify(clientId));
    }
  });

  await t.test('the hub ends a socket without a close message of its own', async (t) => {
    const tooLong = packetLimit + 6;
    // 1006: the connection ended with no close message. A client's own is answered with its code.
    const ends = [
      ['a frame too long', 1006, (socket) => socket.send(Buffer.alloc(tooLong))],
      [
        'a message too long',
        1006,
        (socket) => {
          socket.send(Buffer.alloc(tooLong - 1), { fin: false });
          socket.send(Buffer.alloc(1));
        },
      ],
      ['a refused packet', 1006, (socket) => socket.send(pingPacket)],
      ['a text message', 1006, (socket) => socket.send('text')],
      ['the client closing', 4000, (socket) => socket.close(4000)],
    ];
    for (const [name, code, end] of ends) {
      const socket = await upgrade(t, hub, socketHeaders(bob, room));
      const closed = once(socket, 'close');
      end(socket);
      assert.equal((await closed)[0], code, name);
    }
  });

  await t.test('a revoked session loses its sockets: one that sends, one idle, one that never reads', async (t) => {
    const doomed = await hub.addSession(root);
    await doomed.join(room);
    const own = (await register(doomed, room, { name: 'doomed' })).instance;
    const { ticket } = await issue(doomed, room, instance);
    const sending = await connectSocket(t, doomed, room);
    await subscribe(result(ticket))(sending);
    const idle = await connectSocket(t, doomed, room);
    const bystander = await connectSocket(t, root, room);

    const deaf = await upgrade(t, hub, socketHeaders(doomed, room));
    deaf.send(Buffer.concat([connectPacket(), subscribePacket(task(own))]));
    await eventually(() => deaf.received.length === 9);
    deaf.pause();
    // More than the system buffers, so the hub is left waiting in a write.
    for (let sent = 0; sent < 12; sent++) await publish(task(own), job('', 2_000_000))(observer);
    await reachedBroker();

    await root.act('revoke', { target: doomed.sid });
    assert(!(await survives(sending, publish(task(instance), job(ticket)))));
    assert.deepEqual(await reachedBroker(), []);
    await eventually(() => !idle.connected);
    // Only a write tells a client that does not read of the end. The limit is short of the hub's for a stalled write.
    await eventually(() => deaf.readyState !== WebSocket.OPEN || deaf.pong(), { limit: 25_000 });
    assert(await survives(bystander, async () => {}));
  });
});
