// A member of a static room that shares no code with the program: it speaks only what travels on the wire.
import assert from 'node:assert/strict';
import { call, eventually, start } from './program.mjs';
import { connectBroker, open, registration, seal, topicOf } from './room_jobs.mjs';

class Room {
  constructor(t, hub, token) {
    Object.assign(this, { t, hub, token });
  }

  topic(kind, name) {
    return topicOf(1, kind, name);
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
    const client = await connectBroker(this.t, this.hub);
    client.on('message', (topic, payload) => hear(open(this.token, topic, payload), topic));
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
    const info = registration({ name, model, slots: 64, engine: 'Embedded', mock: false });
    const tasks = [];
    const client = await this.subscribe(this.topic('task', info.instance), async ({ ticket, task }) => {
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
    const register = () => this.operation('register', info);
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
