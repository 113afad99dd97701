// Workers and requesters of a hub in accounts mode, written with an outside MQTT client and none of the program's code.
import assert from 'node:assert/strict';
import { createCipheriv, createDecipheriv, randomBytes } from 'node:crypto';

import mqtt from 'mqtt';

import { call } from './program.mjs';

export const randomId = () => randomBytes(16).toString('hex');
export const topicOf = (room, kind, id) => `t1/rooms/${room}/${kind}/${id}`;

/** "ok", or the failure as in "403 denied". */
export const outcomeOf = ({ status, text }) => (status === 200 ? 'ok' : `${status} ${text}`);

/** Node has no XChaCha20, but its subkey is the first and last row of a ChaCha20 block without the final addition. */
function extendedNonceCipher(create, key, nonce, topic) {
  const block = createCipheriv('chacha20', Buffer.from(key, 'hex'), nonce.subarray(0, 16)).update(Buffer.alloc(64));
  const added = Buffer.concat([Buffer.from('expand 32-byte k'), nonce.subarray(0, 16)]);
  const subkey = Buffer.concat([block.subarray(0, 16), block.subarray(48)]);
  for (let at = 0; at < 32; at += 4) subkey.writeUInt32LE((subkey.readUInt32LE(at) - added.readUInt32LE(at)) >>> 0, at);
  const shortNonce = Buffer.concat([Buffer.alloc(4), nonce.subarray(16)]);
  return create('chacha20-poly1305', subkey, shortNonce, { authTagLength: 16 }).setAAD(Buffer.from(topic));
}

export function seal(key, topic, value) {
  const nonce = randomBytes(24);
  const cipher = extendedNonceCipher(createCipheriv, key, nonce, topic);
  return Buffer.concat([nonce, cipher.update(JSON.stringify(value)), cipher.final(), cipher.getAuthTag()]);
}

export function open(key, topic, payload) {
  const cipher = extendedNonceCipher(createDecipheriv, key, payload.subarray(0, 24), topic);
  cipher.setAuthTag(payload.subarray(-16));
  return JSON.parse(Buffer.concat([cipher.update(payload.subarray(24, -16)), cipher.final()]));
}

/** Gives what `call` gives. Without a body it is a GET. */
export function roomOperation(session, room, operation, body, headers) {
  return call(`${session.hub.url}/v1/${room}/${operation}`, { bearer: session.token, body, headers });
}

export function registration(fields) {
  const usual = { name: 'scout', model: 'echo', slots: 1, busy: 0, engine: 'Demo', mock: true };
  return { ...usual, instance: randomId(), ...fields };
}

/** Registers a worker that stays online without renewing, and gives its registration. */
export async function register(session, room, fields) {
  const worker = registration(fields);
  assert.equal(outcomeOf(await roomOperation(session, room, 'register', worker)), 'ok');
  await session.hub.sql(`UPDATE tw_agents SET last_seen=now()+interval '1 hour' WHERE instance='${worker.instance}'`);
  return worker;
}

/** A fresh `ticket` for the worker `instance`, with its `key`. */
export async function issue(session, room, instance) {
  const ticket = randomId();
  const answer = await roomOperation(session, room, 'issue', { instance, ticket });
  assert.equal(outcomeOf(answer), 'ok');
  return { ticket, key: answer.json };
}

async function connect(t, url, options) {
  const client = await mqtt.connectAsync(url, { reconnectPeriod: 0, keepalive: 10, ...options }, false);
  t.after(() => client.end(true));
  return client.on('error', () => {});
}

export const socketUrl = (hub) => `ws://${hub.address}/mqtt`;
export const socketHeaders = (session, room) => ({
  authorization: `Bearer ${session.token}`,
  'x-tallowick-room': room,
});

export function connectSocket(t, session, room, options) {
  return connect(t, socketUrl(session.hub), { wsOptions: { headers: socketHeaders(session, room) }, ...options });
}

export const connectBroker = (t, hub) => connect(t, `mqtt://127.0.0.1:${hub.mqttPort}`);

/**
 * A worker on a room socket: its registration, with the `tasks` that it was given and its `reply(task)`, which may be
 * replaced. That gives a text, null for "no free slot", or an Error for an answer that has failed.
 */
export async function startWorker(t, session, room, { reply = () => 'done', ...fields } = {}) {
  const info = await register(session, room, fields);
  const worker = { info, tasks: [], reply };
  const client = await connectSocket(t, session, room);
  client.on('message', async (topic, message) => {
    const ticket = message.subarray(0, 32).toString();
    const { json: key } = await roomOperation(session, room, 'claim', { instance: info.instance, ticket });
    const { task } = open(key, topic, message.subarray(32));
    worker.tasks.push(task);

    const text = await worker.reply(task);
    const failed = text instanceof Error;
    const answer = text === null ? null : { failed, node: info.name, text: String(text), mock: true };
    const resultTopic = topicOf(room, 'result', ticket);
    client.publish(resultTopic, seal(key, resultTopic, answer), { qos: 1 });
  });
  await client.subscribeAsync(topicOf(room, 'task', info.instance), { qos: 1 });
  return worker;
}

/** A public room of root's that root and each of `names` has joined. Gives `room` and the sessions by name. */
export async function fillRoom(hub, names) {
  const root = await hub.setUp();
  const sessions = { root };
  for (const name of names) sessions[name] = await hub.addUser(name, name === 'guest' ? 'guest' : 'user');
  const room = await root.createRoom('Lab', 'public');
  for (const session of Object.values(sessions)) await session.join(room);
  return { room, ...sessions };
}
