// The hub's two servers against mosquitto and nginx. The rounds alternate, so that both meet the same machine.
import assert from 'node:assert/strict';
import { once } from 'node:events';
import { writeFileSync } from 'node:fs';
import net from 'node:net';
import path from 'node:path';

import * as program from '../tests/support/program.mjs';
import { residentMebibytes } from '../tests/support/usage.mjs';
import { bound, comparison, median } from './support.mjs';

const rounds = 3;

/** Starts another server with the configuration that `configure` gives for a port and a folder. Gives the port. */
async function startPeer(t, name, configure) {
  const [port, folder] = [await program.freePort(), program.temporaryFolder(t)];
  const file = path.join(folder, 'settings');
  writeFileSync(file, configure(port, folder));
  const peer = program.start(t, ['-c', file], { program: name });
  // Asked to end, nginx takes its workers with it; killed, it would leave them.
  t.after(() => peer.child.kill('SIGTERM') && peer.ended);
  await program.eventually(() => {
    const socket = net.connect(port, '127.0.0.1');
    return once(socket, 'connect').then(() => socket.destroy(), () => false);
  });
  return port;
}

async function outputOf(tool, args) {
  const { status, stdout, stderr } = await program.run(args, { program: tool });
  assert.equal(status, 0, stderr);
  return stdout;
}

async function alternate(ports, measure) {
  const results = ports.map(() => []);
  for (let round = 0; round < rounds; ++round) {
    for (const [index, port] of ports.entries()) results[index].push(await measure(port));
  }
  return results;
}

export async function measureBroker(t) {
  const hub = await program.startHub(t);
  const idle = residentMebibytes(hub.pid);
  const settings = 'allow_anonymous true\nset_tcp_nodelay true\nmax_inflight_messages 64\nlog_dest none\n';
  const mosquitto = await startPeer(t, 'mosquitto', (port) => `listener ${port} 127.0.0.1\n${settings}`);

  const tool = path.join(program.buildFolder, 'bench/mqtt_load');
  const load = async (port, ...options) => JSON.parse(await outputOf(tool, [`127.0.0.1:${port}`, ...options]));
  const [ours, theirs] = await alternate([hub.mqttPort, mosquitto], load);
  // 400 clients hold 256 distinct wildcard filters each while one measures; none of the filters matches its topics.
  // Only ours takes the topic of 260 levels: mosquitto refuses more than 200.
  const held = (port) => load(port, '--filters', ...(port === hub.mqttPort ? ['--deep'] : []));
  const [oursHeld, theirsHeld] = await alternate([hub.mqttPort, mosquitto], held);
  // 40 clients hold 256 filters of 272 bytes each: texts that all share one `std::hash`, or as many that do not.
  const texts = ([port, kind]) => load(port, '--texts', kind);
  const [oursColliding, theirsColliding, oursControl] = await alternate(
    [
      [hub.mqttPort, 'colliding'],
      [mosquitto, 'colliding'],
      [hub.mqttPort, 'control'],
    ],
    texts,
  );
  const middle = (results, key) => median(results.map((result) => result[key]));
  const compare = (measure, unit, [mine, peer], key, target) =>
    comparison(measure, unit, middle(mine, key), ['mosquitto', middle(peer, key)], target);
  const deep = middle(oursHeld, 'deep_round_trip_us');
  return [
    compare('broker, QoS 1, 300 bytes: messages a second', '', [ours, theirs], 'messages_per_second', { atLeast: 2 }),
    compare('broker, median round trip', ' µs', [ours, theirs], 'round_trip_us', { atMost: 1.1 }),
    compare('broker, 102,400 filters held: median round trip', ' µs', [oursHeld, theirsHeld], 'round_trip_us', {
      atMost: 1.5,
    }),
    bound('broker, those filters held: round trip, 260 levels', `${deep.toFixed(1)} µs`, 'under 1 ms', deep < 1000),
    compare(
      'broker, 10,240 colliding filter texts held: publish round trip',
      ' µs',
      [oursColliding, theirsColliding],
      'round_trip_us',
      { atMost: 1.5 },
    ),
    comparison(
      'broker, the same beside texts of that length that do not collide',
      ' µs',
      middle(oursColliding, 'round_trip_us'),
      ['control texts', middle(oursControl, 'round_trip_us')],
      { atMost: 2 },
    ),
    bound('idle hub, resident memory', `${idle.toFixed(1)} MiB`, 'at most 20 MiB', idle <= 20),
  ];
}

/**
 * The round trip while 500 clients hold a filter each that one topic matches along nodes of its own, and another client
 * publishes that topic: at 1,598 levels beside the same broker with none held, and at 190 beside mosquitto, which
 * refuses more than 200.
 */
export async function measureDeepFilters(t) {
  const hub = await program.startHub(t);
  const settings = 'allow_anonymous true\nset_tcp_nodelay true\nmax_inflight_messages 64\nlog_dest none\n';
  const mosquitto = await startPeer(t, 'mosquitto', (port) => `listener ${port} 127.0.0.1\n${settings}`);
  const tool = path.join(program.buildFolder, 'bench/mqtt_load');
  const load = async (port, levels) =>
    JSON.parse(await outputOf(tool, [`127.0.0.1:${port}`, '--chains', String(levels)]));
  const [deepest] = await alternate([hub.mqttPort], (port) => load(port, 1_598));
  const [ours, theirs] = await alternate([hub.mqttPort, mosquitto], (port) => load(port, 190));
  const middle = (results, key) => median(results.map((result) => result[key]));
  return [
    comparison(
      'broker, 500 filters of 1,598 levels held: publish round trip',
      ' µs',
      middle(deepest, 'round_trip_us'),
      ['none held', middle(deepest, 'control_round_trip_us')],
      // Each publication waits for a turn of the matches at most: about 10 ms over a round trip of 33 µs.
      { atMost: 300 },
    ),
    comparison(
      'broker, 500 filters of 190 levels held: publish round trip',
      ' µs',
      middle(ours, 'round_trip_us'),
      ['mosquitto', middle(theirs, 'round_trip_us')],
      { atMost: 1 },
    ),
  ];
}

export async function measureRoomList(t) {
  const hub = await program.startHub(t);
  const { text } = await program.call(`${hub.url}/v1/rooms`);
  const temporaryPaths = (folder) =>
    ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi'].map((kind) => `${kind}_temp_path ${folder};`).join(' ');
  const nginx = await startPeer(
    t,
    'nginx',
    (port, folder) => `
      daemon off; worker_processes auto; pid ${folder}/pid; error_log stderr;
      events {}
      http {
        access_log off; keepalive_requests 1000000000; ${temporaryPaths(folder)}
        server {
          listen 127.0.0.1:${port} reuseport;
          location = /v1/rooms { default_type application/json; return 200 '${text}'; }
        }
      }`,
  );

  const rate = async (port) => {
    const report = await outputOf('wrk', ['-t4', '-c64', '-d5s', `http://127.0.0.1:${port}/v1/rooms`]);
    assert.doesNotMatch(report, /Non-2xx|Socket errors/);
    return Number(/Requests\/sec:\s*(\S+)/.exec(report)[1]);
  };
  const [ours, theirs] = await alternate([new URL(hub.url).port, nginx], rate);
  return [comparison('room list, requests a second', '', median(ours), ['nginx', median(theirs)], { atLeast: 0.8 })];
}
