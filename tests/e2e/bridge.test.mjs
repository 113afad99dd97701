import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';
import assert from 'node:assert/strict';
import { chmodSync, mkdirSync, readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';

import { chat, replyOf, startConsole } from '../support/console.mjs';
import { environment, eventually, programPath, run, temporaryFolder } from '../support/program.mjs';
import { abandonable } from '../support/scripted_server.mjs';

/** A console whose access file is where `bridge` looks by default. */
function startBridgedConsole(t, cwd = temporaryFolder(t)) {
  mkdirSync(path.join(cwd, '.secrets'), { recursive: true });
  return startConsole(t, { cwd, args: ['--bridge', '.secrets/bridge'] });
}

/** What a `bridge` command prints, on whichever output its status calls for. */
async function bridge({ cwd }, ...args) {
  const { status, stdout, stderr } = await run(['bridge', ...args], { cwd });
  assert.deepEqual([status, stdout && stderr], [stderr ? 1 : 0, '']);
  return stdout || stderr;
}

const spoken = async (peer) => (await peer.feed()).lines.map((line) => [line.author, line.skipped ? null : line.text]);

test('the commands ask an agent and answer an invitation', async (t) => {
  const peer = await startBridgedConsole(t);
  await peer.launch();
  const models = '{"data":[{"id":"demo","object":"model","owned_by":"tallowick"}],"object":"list"}\n';
  assert.equal(await bridge(peer, 'models'), models);
  assert.equal(replyOf(JSON.parse(await bridge(peer, 'ask', 'demo', '[a,b] "c"'))), 'DEMO [a,b] "c"');
  assert.equal(await bridge(peer, 'ask', 'other', 'Hi'), 'Error: No provider for other\n');
  assert.match(await peer.refusal('/bridge/ask', chat('demo', 'Unseen', { stream: true })), /stream=false/);
  assert.equal(await bridge(peer, 'inbox'), 'null\n');

  const invite = peer.ok('/bridge/invite', chat('Guest', 'Your view?'));
  const { ticket } = await peer.invitation();
  assert.equal(await bridge(peer, 'inbox'), `{"prompt":"Your view?","ticket":"${ticket}"}\n`);
  assert.equal(await peer.refusal('/bridge/invite', chat('Second', 'Me too')), 'bridgeBusy');
  assert.equal(await peer.refusal('/bridge/invite', chat('Blank', ' ')), 'bridgeInvalid');
  assert.equal(await bridge(peer, 'reply', 'wrong', 'Fine'), 'Error: bridgeExpired\n');
  assert.equal(await bridge(peer, 'reply', ticket, ' \n'), 'Error: bridgeInvalid\n');
  assert.equal(await bridge(peer, 'reply', ticket, 'Fine'), 'true\n');
  const completion = await invite;
  assert.deepEqual([completion.model, completion.node, replyOf(completion)], ['Guest', 'local', 'Fine']);
  assert.equal(await peer.refusal('/bridge/reply', { ticket, text: 'Again' }), 'bridgeExpired');

  assert.deepEqual(await spoken(peer), [
    ['Tallowick MCP / CLI', '[a,b] "c"'],
    ['demo', 'DEMO [a,b] "c"'],
    ['Tallowick MCP / CLI', 'Hi'],
    ['other', null],
    ['Second', null],
    ['Blank', null],
    ['Guest', 'Fine'],
  ]);
});

test('an abandoned invitation leaves no trace, and makes way for the next', async (t) => {
  const peer = await startBridgedConsole(t);
  for (const prompt of ['First', 'Second']) {
    const hangUp = abandonable((options) => peer.call('/bridge/invite', chat('Guest', prompt), options));
    const { ticket, ...invitation } = await peer.invitation();
    assert.deepEqual([invitation, (await peer.feed()).pending], [{ prompt }, ['Guest']]);
    hangUp();
    await eventually(async () => (await peer.feed()).pending.length === 0);
    assert.equal(await peer.ok('/bridge/inbox'), null);
    assert.equal(await peer.refusal('/bridge/reply', { ticket, text: 'Late' }), 'bridgeExpired');
  }
  assert.deepEqual(await spoken(peer), []);
});

test('without --bridge nobody can be invited', async (t) => {
  const peer = await startConsole(t);
  assert.equal(await peer.refusal('/bridge/invite', chat('Guest', 'Hi')), 'bridgeDisabled');
  assert.equal(await peer.refusal('/bridge/inbox'), 'bridgeDisabled');
  assert.equal(await peer.refusal('/bridge/reply', { ticket: '', text: '' }), 'bridgeDisabled');
  assert.deepEqual(await spoken(peer), [['Guest', null]]);
});

test('the access file is private, and replaces nothing but its own kind', async (t) => {
  const cwd = temporaryFolder(t);
  const file = path.join(cwd, 'access');
  const withoutUmask = ['sh', '-c', 'umask 0; exec "$0" "$@"'];
  for (let start = 0; start < 2; ++start) {
    const peer = await startConsole(t, { cwd, args: ['--bridge', 'access'], through: withoutUmask });
    assert.match(readFileSync(file, 'utf8'), new RegExp(`^tallowick-v1 ${new URL(peer.url).port} [0-9a-f]{32}\n$`));
    assert.equal(statSync(file).mode & 0o777, 0o600);
    chmodSync(file, 0o644);
  }

  writeFileSync(file, 'my notes');
  const { status, stderr } = await run(['peer', '--ui', 0, '--bridge', 'access'], { cwd });
  assert.deepEqual([status, stderr], [1, 'Error: Refusing to overwrite an unrelated file\n']);
  assert.deepEqual([readdirSync(cwd), readFileSync(file, 'utf8')], [['access'], 'my notes']);
});

test('a command says what is wrong with its access file', async (t) => {
  const peer = await startBridgedConsole(t);
  const [, port, secret] = readFileSync(path.join(peer.cwd, '.secrets/bridge'), 'utf8').split(/\s/);
  for (const [content, printed] of [
    [null, /^Error: Start a local peer with --bridge first\n\nCaused by:\n +No such file/],
    ['tallowick-v1 \xff', /^Error: Start a local peer with --bridge first\n/],
    [`tallowick-v2 ${port} ${secret}\n`, /^Error: Invalid bridge file\n$/],
    [`tallowick-v1 ${port} \n`, /^Error: Invalid bridge file\n$/],
    [`tallowick-v1 65536 ${secret}\n`, /^Error: number too large/],
    [`tallowick-v1 ${port} stale\n`, /^Error: HTTP status 401 Unauthorized\n$/],
    [`tallowick-v1 +${port} ${secret}\r\n`, /^null\n$/],
  ]) {
    if (content) writeFileSync(path.join(peer.cwd, 'copy'), content, 'latin1');
    assert.match(await bridge(peer, '--file', 'copy', 'inbox'), printed);
  }
});

test('the MCP client uses all four tools, of a console that starts after it', async (t) => {
  const cwd = temporaryFolder(t);
  const client = new Client({ name: 'test', version: '1' });
  t.after(() => client.close());
  const server = { command: programPath, args: ['bridge', 'mcp'], cwd, env: environment() };
  await client.connect(new StdioClientTransport(server));
  const use = async (name, values) => {
    const { content, isError } = await client.callTool({ name, arguments: values });
    return isError ? `failed: ${content[0].text}` : JSON.parse(content[0].text);
  };

  await client.ping();
  assert.deepEqual(client.getServerVersion(), { name: 'tallowick', version: '0.1.0' });
  const { tools } = await client.listTools();
  assert.deepEqual(
    tools.map(({ name, inputSchema: { properties, required } }) => [name, Object.keys(properties), required].join(' ')),
    ['models  ', 'ask model,prompt model,prompt', 'inbox  ', 'reply text,ticket ticket,text'],
  );
  assert.equal(await use('models'), 'failed: Start a local peer with --bridge first');

  const peer = await startBridgedConsole(t, cwd);
  await peer.launch();
  assert.equal((await use('models')).data[0].id, 'demo');
  const long = 'é'.repeat(100_000);
  assert.equal(replyOf(await use('ask', { model: 'demo', prompt: long })), `DEMO ${long}`);
  assert.equal(await use('ask', { model: 'demo', prompt: 1 }), 'failed: Missing argument');
  assert.equal(await use('launch'), 'failed: Unknown tool');

  const invite = peer.ok('/bridge/invite', chat('Guest', 'Your view?'));
  const { ticket } = await eventually(() => use('inbox'));
  assert.equal(await use('reply', { ticket, text: 'Fine' }), true);
  assert.equal(replyOf(await invite), 'Fine');
  assert.equal(await use('reply', { ticket, text: 'Fine' }), 'failed: bridgeExpired');
});

test('the MCP server answers only requests, and stops at input that is not text', async () => {
  const skipped = ['', '{', '7', '[{"id":1,"method":"ping"}]', '{"method":"ping"}'];
  const input = [...skipped, '{"id":null,"method":"ping"}\r', '{"id":"x","method":"resources/list"}', '{"id":[2]}'];
  const unknown = (id) => `{"error":{"code":-32601,"message":"Method not found"},"id":${id},"jsonrpc":"2.0"}\n`;
  assert.deepEqual(await run(['bridge', 'mcp'], { input: input.join('\n') }), {
    status: 0,
    signal: null,
    stdout: `{"id":null,"jsonrpc":"2.0","result":{}}\n${unknown('"x"')}${unknown('[2]')}`,
    stderr: '',
  });

  const { status, stdout } = await run(['bridge', 'mcp'], {
    input: Buffer.from('{"id":1}\n\xff\n{"id":2}\n', 'latin1'),
  });
  assert.deepEqual([status, stdout], [1, unknown(1)]);
});
