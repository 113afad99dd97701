// A TLS hub, two workers and a requester, each on a host of its own.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { password, setupCode, startAccountsHub, usernameOf } from '../support/accounts.mjs';
import { chat, replyOf, startConsole } from '../support/console.mjs';
import { makeHosts } from '../support/network.mjs';
import { eventually, run, start, startHub, temporaryFolder, writeCertificate } from '../support/program.mjs';

async function setScene(t) {
  const [hub, alpha, beta, requester] = await makeHosts(t, 4);
  const cwd = temporaryFolder(t);
  const env = { SSL_CERT_FILE: writeCertificate(cwd, `IP:${hub.ip}`) };
  return { hosts: { hub, alpha, beta, requester }, env, hubOptions: { host: hub.ip, through: hub.through, cwd } };
}

const connectionsOf = (host, filter) => host.sh(`ss --tcp --numeric --no-header state established '${filter}'`);

/** Like `call`, but from `host`. */
async function callFrom(host, url, body, options) {
  const data = body === undefined ? [] : ['-H', 'content-type: application/json', '-d', JSON.stringify(body)];
  const args = ['--silent', '--noproxy', '*', '--write-out', '%{http_code}', ...options, ...data, url];
  const { stdout } = await run(args, { program: 'curl', through: host.through });
  const [text, status] = [stdout.slice(0, -3), Number(stdout.slice(-3))];
  return { status, text, json: status === 200 ? JSON.parse(text) : undefined };
}

async function startConsoleOn(t, host, env) {
  const peer = await startConsole(t, { through: host.through, env });
  peer.call = (path, body) => callFrom(host, peer.url + path, body, ['-H', `x-console: ${peer.token}`]);
  return peer;
}

test('a static room serves its jobs, and takes back a worker whose link was cut', async (t) => {
  const { hosts, env, hubOptions } = await setScene(t);
  const hub = await startHub(t, { ...hubOptions, port: 7400, env: { TALLOWICK_AUTH_1: 'lab:secret' } });
  Object.assign(env, { TALLOWICK_DIRECTORY: hosts.hub.ip, TALLOWICK_USER: 'lab', TALLOWICK_PASSWORD: 'secret' });
  for (const name of ['alpha', 'beta']) {
    start(t, ['node', '--mock', '--name', name, '--model', 'm'], { through: hosts[name].through, env });
  }

  const request = async (...args) => {
    const { status, stdout, stderr } = await run(args, { through: hosts.requester.through, env });
    assert.equal(status, 0, stderr);
    return JSON.parse(stdout);
  };
  const listed = (names) => eventually(async () => (await request('list')).map((p) => p.info.name).join() === names);
  const answers = async () => (await request('run', '--model', 'm', 'a', 'b')).map((a) => `${a.node}: ${a.text}`);
  const betaAtBroker = () => connectionsOf(hosts.hub, `sport = ${hub.mqttPort} and dst ${hosts.beta.ip}`);

  await listed('alpha,beta');
  assert.deepEqual(await answers(), ['alpha: DEMO a', 'beta: DEMO b']);

  await hosts.beta.cut();
  await listed('alpha');
  await eventually(async () => !(await betaAtBroker()));
  assert.deepEqual(await answers(), ['alpha: DEMO a', 'alpha: DEMO b']);

  await hosts.beta.restore();
  await eventually(betaAtBroker);
  await listed('alpha,beta');
  assert((await answers()).some((answer) => answer.startsWith('beta: DEMO')));
});

test('signed-in consoles need only port 443, and one whose link was cut comes back', async (t) => {
  const { hosts, env, hubOptions } = await setScene(t);
  const hub = await startAccountsHub(t, { ...hubOptions, port: 443 });
  const peers = {};
  for (const name of ['requester', 'alpha', 'beta']) {
    peers[name] = await startConsoleOn(t, hosts[name], env);
  }
  const { requester } = peers;
  const setup = { action: 'setup', username: usernameOf('root'), password, code: setupCode, device: 'Desk' };
  await callFrom(hosts.requester, `https://${hosts.hub.ip}/v1/accounts`, setup, ['--cacert', env.SSL_CERT_FILE]);
  await requester.signIn(hub, usernameOf('root'), password);
  const room = (await requester.act('info')).info.rooms.find(({ name }) => name === 'Commons').id;
  await requester.act('join', { room });
  for (const name of ['alpha', 'beta']) {
    await requester.act('createUser', { username: usernameOf(name), password, role: 'user' });
    await peers[name].signIn(hub, usernameOf(name), password);
    await peers[name].act('join', { room });
    await peers[name].launch({ name, alias: name });
  }

  const ask = async (model) => replyOf(await requester.ok('/turn', chat(model, 'hello')));
  const offered = async () => (await requester.call('/v1/models')).text.includes('beta');
  assert.match(await ask('alpha'), /^DEMO .*hello/s);
  assert.match(await ask('beta'), /^DEMO .*hello/s);
  assert.equal(await connectionsOf(hosts.beta, `dst ${hosts.hub.ip} and dport != 443`), '');

  // Each room socket has a connection of its own from the hub to its broker.
  const roomSockets = async () => (await connectionsOf(hosts.hub, `sport = ${hub.mqttPort}`)).split('\n').length - 1;
  await hosts.beta.cut();
  await eventually(async () => !(await offered()) && (await roomSockets()) === 1, { limit: 120_000 });
  assert.equal(await requester.refusal('/turn', chat('beta', 'hello')), 'No provider for beta');

  await hosts.beta.restore();
  await eventually(async () => (await offered()) && (await roomSockets()) === 2);
  assert.match(await ask('beta'), /^DEMO .*hello/s);
});
