// A hub in accounts mode on a throw-away PostgreSQL cluster. Everything ends with the test `t` that started it.
//
//     const hub = await startAccountsHub(t);
//     const root = await hub.setUp();
//     const ada = await hub.addUser("ada");
//     await ada.join(await root.createRoom("Lab", "public"));
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

import { call, startHub } from './program.mjs';

export const setupCode = 'the set-up code of the tests';
/** Of every user and every protected room that these helpers make. */
export const password = 'a long enough password';

export const sha256 = (text) => createHash('sha256').update(text).digest('hex');
export const usernameOf = (name) => `${name}@example.org`;

/** Gives `url`, `sql(statements)`, which resolves to rows as lines with "|" between the columns, and `stop()`. */
export async function startCluster(t, serverOptions = []) {
  const script = spawn(fileURLToPath(new URL('postgres-cluster', import.meta.url)), serverOptions, {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const ended = once(script, 'close');
  const stop = async () => {
    script.stdin.end();
    await ended;
  };
  t.after(stop);

  const { value: url } = await createInterface(script.stdout)[Symbol.asyncIterator]().next();
  assert.ok(url, 'PostgreSQL did not start');
  const sql = async (statements) =>
    (await promisify(execFile)('psql', ['-XqAt', '-d', url, '-c', statements])).stdout.trimEnd();
  return { url, sql, stop };
}

/** One signed-in session. `uid`, `sid`, `username` and `personalRoom` are as they were at sign-in. */
class Session {
  static async open(hub, token) {
    const session = Object.assign(new Session(), { hub, token });
    const { uid, sid, username, room } = await session.info();
    return Object.assign(session, { uid, sid, username, personalRoom: room });
  }

  /** The answer of an action that must succeed. */
  act(action, fields) {
    return this.hub.act(action, fields, this.token);
  }

  /** "ok", or the failure as in "403 denied". */
  outcome(action, fields) {
    return this.hub.outcome(action, fields, this.token);
  }

  info() {
    return this.act('info');
  }

  /** Gives the new room's id. */
  async createRoom(name, kind) {
    await this.act('createRoom', { name, kind, password });
    return (await this.info()).rooms.find((room) => room.name === name).id;
  }

  join(room) {
    return this.act('join', { room, password });
  }
}

const hubMethods = {
  /** Gives what `call` gives. */
  post(action, fields, bearer) {
    return call(`${this.url}/v1/accounts`, { body: { action, ...fields }, bearer });
  },

  async act(action, fields, bearer) {
    const { status, text, json } = await this.post(action, fields, bearer);
    assert.equal(status, 200, `${action}: ${text}`);
    return json;
  },

  async outcome(action, fields, bearer) {
    const { status, text } = await this.post(action, fields, bearer);
    return status === 200 ? 'ok' : `${status} ${text}`;
  },

  /** Makes the first user and the room "Commons". The session is also kept as `root`. */
  async setUp() {
    const { token } = await this.act('setup', {
      username: usernameOf('root'),
      password,
      code: setupCode,
      device: 'PC',
    });
    return (this.root = await Session.open(this, token));
  },

  /** The hub allows 8 sign-ins a minute for one user, and 100 in all. */
  async login(username, device = 'PC') {
    return Session.open(this, (await this.act('login', { username, password, device })).token);
  },

  /** Has root make the user `name`@example.org, and signs it in. */
  async addUser(name, role = 'user') {
    await this.root.act('createUser', { username: usernameOf(name), password, role });
    return this.login(usernameOf(name));
  },

  /** One more session on the device of `session`, written straight into the store, past the sign-in limits. */
  async addSession(session) {
    const token = randomBytes(32).toString('hex');
    await this.sql(`INSERT INTO tw_sessions(device_id,digest,room_id)
                    VALUES((SELECT device_id FROM tw_sessions WHERE id=${session.sid}),
                           '\\x${sha256(token)}',${session.personalRoom})`);
    return Session.open(this, token);
  },
};

/** The environment that puts a hub in accounts mode on `cluster`. */
export const accountsEnv = (cluster) => ({
  TALLOWICK_DATABASE_URL: cluster.url,
  TALLOWICK_SETUP_DIGEST: sha256(setupCode),
});

/** What `startHub` gives, with `hubMethods`, the `cluster` and its `sql`. The store has no user yet. */
export async function startAccountsHub(t, { cluster, env, ...options } = {}) {
  cluster ??= await startCluster(t);
  const hub = await startHub(t, { ...options, env: { ...accountsEnv(cluster), ...env } });
  return Object.assign(hub, hubMethods, { cluster, sql: cluster.sql });
}
