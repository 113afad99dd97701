// Starts the built program as a user would. Whatever is given a test context `t` is cleaned up when that test ends.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { fileURLToPath } from 'node:url';

export const buildFolder =
  process.env.TALLOWICK_BUILD ?? fileURLToPath(new URL('../../build/release', import.meta.url));
export const programPath = path.resolve(buildFolder, 'tallowick');

/** Polls until `probe` gives something truthy, and gives that. */
export async function eventually(probe, { what = probe.toString(), limit = 60_000 } = {}) {
  for (const end = Date.now() + limit; Date.now() < end; await sleep(20)) {
    const value = await probe();
    if (value) return value;
  }
  assert.fail(`gave up waiting for ${what}`);
}

export function temporaryFolder(t) {
  const folder = mkdtempSync(path.join(tmpdir(), 'tallowick-'));
  t.after(() => rmSync(folder, { recursive: true, force: true, maxRetries: 5 }));
  return folder;
}

/** Listens on a free loopback port, and gives the port. */
export async function listen(t, server) {
  const sockets = new Set();
  server.on('connection', (socket) => sockets.add(socket.on('error', () => {})));
  await once(server.listen(0, '127.0.0.1'), 'listening');
  t.after(() => {
    server.close();
    sockets.forEach((socket) => socket.destroy());
  });
  return server.address().port;
}

/** A port for the program to bind. It lies below those that the system hands out, so no connection takes it first. */
export async function freePort() {
  for (;;) {
    const port = 10_000 + Math.floor(Math.random() * 22_000);
    const server = net.createServer().listen(port);
    try {
      await once(server, 'listening');
    } catch {
      continue;
    }
    await once(server.close(), 'close');
    return port;
  }
}

/** This process's variables without those that would change what the program does, and then `extra`. */
export function environment(extra = {}) {
  const inherited = Object.entries(process.env).filter(([name]) => !/^TALLOWICK_|_API_KEY$/.test(name));
  return { ...Object.fromEntries(inherited), ...extra };
}

class Process {
  stdout = '';
  stderr = '';
  hasEnded = false;

  constructor(args, { env, cwd, program = programPath, through = [] } = {}) {
    // The child must not outlive a test runner that is killed.
    const words = ['--pdeathsig', 'KILL', ...through, program, ...args.map(String)];
    this.child = spawn('setpriv', words, { cwd, env: environment(env) });
    this.child.stdin.on('error', () => {});
    for (const name of ['stdout', 'stderr']) {
      this.child[name].setEncoding('utf8').on('data', (text) => (this[name] += text));
    }
    this.ended = once(this.child, 'close').then(([status, signal]) => {
      this.hasEnded = true;
      return { status, signal, stdout: this.stdout, stderr: this.stderr };
    });
  }

  get pid() {
    return this.child.pid;
  }

  /** Waits until `pattern` matches either output, and gives the match. */
  output(pattern) {
    return eventually(
      () => {
        const match = pattern.exec(this.stdout) ?? pattern.exec(this.stderr);
        assert(match || !this.hasEnded, `the program ended without ${pattern}:\n${this.stderr}`);
        return match;
      },
      { what: String(pattern) },
    );
  }

  /** Waits for the end, which must be no crash and bring no sanitizer's report. */
  async finish() {
    const outcome = await this.ended;
    assert.doesNotMatch(outcome.stderr, /Sanitizer|runtime error:/);
    assert([null, 'SIGKILL'].includes(outcome.signal), `the program died of ${outcome.signal}:\n${outcome.stderr}`);
    return outcome;
  }

  stop() {
    this.child.kill('SIGKILL');
    return this.finish();
  }
}

/** Options: `env`, `cwd`, another `program`, and `through`, a command such as ['prlimit', '--nofile=64']. */
export function start(t, args, options) {
  const started = new Process(args, options);
  t.after(() => started.stop());
  return started;
}

/** Runs to the end with `options.input` on standard input, and gives `{ status, stdout, stderr }`. */
export function run(args, options = {}) {
  const started = new Process(args, options);
  started.child.stdin.end(options.input);
  return started.finish();
}

/** A hub that is ready, with its `address`, `url` and `mqttPort`. Takes `args`, `host`, `port` and `mqttPort` too. */
export async function startHub(t, { args = [], host = '127.0.0.1', port = 0, mqttPort, ...options } = {}) {
  mqttPort ??= await freePort();
  const hub = start(t, ['hub', '--listen', `${host}:${port}`, '--mqtt-port', mqttPort, ...args], options);
  const [, address] = await hub.output(/^Directory (\S+)\n/m);
  return Object.assign(hub, { address, url: `http://${address}`, mqttPort });
}

/** GET, or POST when there is a `body` to send as JSON. Gives `{ status, headers, text, json }`. */
export async function call(url, { body, bearer, headers, method = body === undefined ? 'GET' : 'POST', signal } = {}) {
  const response = await fetch(url, {
    method,
    signal,
    body: body === undefined ? undefined : JSON.stringify(body),
    headers: {
      ...(body !== undefined && { 'content-type': 'application/json' }),
      ...(bearer !== undefined && { authorization: `Bearer ${bearer}` }),
      ...headers,
    },
  });
  const text = await response.text();
  const isJson = response.headers.get('content-type') === 'application/json';
  return { status: response.status, headers: response.headers, text, json: isJson ? JSON.parse(text) : undefined };
}

/** Writes a self-signed server.crt and server.key for `names`, such as 'IP:10.0.0.1'. Gives the certificate's path. */
export function writeCertificate(folder, names) {
  const request = 'req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /O=Tallowick';
  const files = `-addext subjectAltName=${names} -keyout server.key -out server.crt`;
  execFileSync('openssl', `${request} ${files}`.split(' '), { cwd: folder, stdio: 'pipe' });
  return path.join(folder, 'server.crt');
}
