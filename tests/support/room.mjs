// A member of a static room that shares no code with the program: it speaks only what travels on the wire.
import { xchacha20poly1305 } from '@noble/ciphers/chacha';
import mqtt from 'mqtt';
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { call, eventually, start } from './program.mjs';

export const randomId = () => randomBytes(16).toString('hex');

const cipher = (key, nonce, topic) => xchacha20poly1305(Buffer.from(key, 'hex'), nonce, Buffer.from(topic));

export function seal(key, topic, value) {
  const nonce = randomBytes(24);
  return Buffer.concat([nonce, cipher(key, nonce, topic).encrypt(Buffer.from(JSON.stringify(value)))]);
}

export function unseal(key, topic, payload) {
  return JSON.parse(Buffer.from(cipher(key, payload.subarray(0, 24), topic).decrypt(payload.subarray(24))));
}

class Room {
  constructor(t, hub, token) {
    Object.assign(this, { t, hub, token });
  }

  topic(kind, name) {
    return `t1/rooms/1/${kind}/${name}`;
  }

  operation(name, body) {
    return call(`${this.hub.url}/v1/1/${name}`, { bearer: this.token, body });
  }

  /** The registration of the worker with that name, if it is online. */
  async registration(name) {
    return (await this.operation('nodes')).json.find((peer) => peer.info.name === name)?.info;
  }

  /** A connection to the broker that hands each message under `filter` to `hear`, opened. */
  async subscribe(filter, hear) {
    const client = await mqtt.connectAsync(`mqtt://127.0.0.1:${this.hub.mqttPort}`, { reconnectPeriod: 0 });
    this.t.after(() => client.endAsync(true));
    client.on('error', () => {}).on('message', (topic, payload) => hear(unseal(this.token, topic, payload), topic));
    await client.subscribeAsync(filter, { qos: 1 });
    return client;
  }

  /** Starts `node` with these arguments, and gives its process with the `registration` once it is listed. */
  async startNode(name, args, { directory = this.hub.address, ...options } = {}) {
    const node = start(this.t, ['--directory', directory, 'node', '--name', name, ...args], options);
    node.registration = await eventually(() => {
      assert(!node.hasEnded, node.stderr);
      return this.registration(name);
    });
    return node;
  }

  /** Plays a live worker that answers what `reply(task)` gives, and fails with what it throws. Gives its tasks. */
  async playWorker(name, model, reply) {
    const instance = randomId();
    const tasks = [];
    const client = await this.subscribe(this.topic('task', instance), async ({ ticket, task }) => {
      tasks.push(task);
      const answer = { failed: false, node: name, text: '', mock: false };
      try {
        answer.text = await reply(task);
      } catch (error) {
        Object.assign(answer, { failed: true, node: '', text: error.message });
      }
      const topic = this.topic('result', ticket);
      client.publish(topic, seal(this.token, topic, answer), { qos: 1 });
    });
    const register = () =>
      this.operation('register', { name, model, slots: 64, busy: 0, engine: 'Embedded', mock: false, instance });
    await register();
    const heartbeat = setInterval(() => register().catch(() => {}), 1000);
    this.t.after(() => clearInterval(heartbeat));
    return tasks;
  }
}

/** Joins room 1 of a static hub. */
export async function joinRoom(t, hub) {
  return new Room(t, hub, (await call(`${hub.url}/v1/1/join`, { body: { user: '', password: '' } })).json);
}
