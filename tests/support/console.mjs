// A running console, driven as its page drives it.
//
//     const peer = await startConsole(t, { args: ['--standalone'] });
//     await peer.launch({ name: 'alpha' });
//     await peer.ok('/turn', chat('demo', 'Hello'));
import assert from 'node:assert/strict';

import { call, eventually, start, temporaryFolder } from './program.mjs';

/** The body of a turn with one message. */
export const chat = (model, content, more) => ({ model, messages: [{ role: 'user', content }], ...more });

/** The text of a chat completion. */
export const replyOf = (completion) => completion.choices[0].message.content;

/** The body of /rooms and /join for a room of a static hub. */
export function connect(hub, room, { user = '', password = '' } = {}) {
  const [, host, port] = /(.*):(\d+)/.exec(hub.address);
  return { host, port: Number(port), user, password, room };
}

class Console {
  /** GET, or POST when there is a `body`, with the console's token. Takes and gives what `call` does. */
  call(path, body, options) {
    return call(this.url + path, { body, headers: { 'x-console': this.token }, ...options });
  }

  /** The answer of a request that must succeed. */
  async ok(path, body, options) {
    const { status, text, json } = await this.call(path, body, options);
    assert.equal(status, 200, `${path}: ${text}`);
    return json;
  }

  /** The message of a request that must be refused with 400. */
  async refusal(path, body) {
    const { status, text } = await this.call(path, body);
    assert.equal(status, 400, `${path}: ${text}`);
    return text;
  }

  status() {
    return this.ok('/status');
  }

  /** Starts a demo agent of the model "demo", unless `settings` say otherwise. Gives its registration. */
  launch(settings) {
    return this.ok('/launch', { engine: 'Demo', ...settings });
  }

  join(hub, room, login) {
    return this.ok('/join', connect(hub, room, login));
  }

  /** Signs in to a hub in accounts mode, and gives the account's information. */
  async signIn(hub, username, password, device = 'PC') {
    const command = { action: 'login', username, password, device };
    return (await this.ok('/identity', { server: hub.address, command })).info;
  }

  /** The answer of an account action that must succeed. */
  act(action, fields) {
    return this.ok('/identity', { command: { action, ...fields } });
  }

  /** The feed's lines without their numbers, and its pending speakers. */
  async feed() {
    const { lines, pending } = await this.ok('/feed?after=0');
    return { lines: lines.map(([, line]) => line), pending };
  }

  /** Waits until the outside participant is invited, and gives `{ prompt, ticket }`. */
  invitation() {
    return eventually(() => this.ok('/bridge/inbox'));
  }
}

/**
 * Runs `peer` with `args` on a free port, in `cwd` or else in an empty folder; other options are those of `start`.
 * Gives a `Console` with its `process`, `cwd`, `url`, `token`, and `page`, the address for a browser.
 */
export async function startConsole(t, { args = [], cwd = temporaryFolder(t), ...options } = {}) {
  const process = start(t, ['peer', '--ui', 0, ...args], { cwd, ...options });
  const [, page, url, token] = await process.output(/^Local console ((\S+)\/#(\S+))\n/m);
  return Object.assign(new Console(), { process, cwd, page, url, token });
}
