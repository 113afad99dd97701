// The routes of the built-in pages, and the language catalogue. What the pages do is tested in tests/browser.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import test from 'node:test';
import { startAccountsHub } from '../support/accounts.mjs';
import { startConsole } from '../support/console.mjs';
import { call } from '../support/program.mjs';

test('the console and the hub serve their pages without a key', async (t) => {
  const [peer, hub] = [await startConsole(t), await startAccountsHub(t)];
  const [html, script, styles, none] = ['text/html; charset=utf-8', 'text/javascript', 'text/css', 404];
  const routes = [
    ['/', html, html],
    ['/manual', html, html],
    ['/languages.json', 'application/json', 'application/json'],
    ['/identity.js', script, script],
    ['/targeting.js', script, script],
    ['/console.js', script, none],
    ['/portal.js', none, script],
    ['/portal.css', none, styles],
    ['/base.css', none, styles],
    ['/manual/Tallowick-en.pdf', 'application/pdf', 'application/pdf'],
    ['/manual/tallowick-en.pdf', none, none],
    ['/manual/languages.json', none, none],
  ];
  for (const [path, ...expected] of routes) {
    const answers = await Promise.all([peer, hub].map(({ url }) => call(url + path)));
    const served = answers.map(({ status, headers }) => (status === 200 ? headers.get('content-type') : status));
    assert.deepEqual(served, expected, path);
  }

  const [, firstStyleBlock] = (await call(peer.url)).text.match(/<style>(.*?)<\/style>/s);
  assert.equal((await call(`${hub.url}/base.css`)).text, firstStyleBlock);

  const guide = await fetch(`${hub.url}/manual/Tallowick-it.pdf`);
  assert.equal(guide.headers.get('content-disposition'), 'attachment; filename="Tallowick-it.pdf"');
  const committed = readFileSync(new URL('../../web/manual/Tallowick-it.pdf', import.meta.url));
  assert.ok(committed.equals(Buffer.from(await guide.arrayBuffer())));
});

test('the catalogue has every text in every language', async (t) => {
  const { text, json } = await call(`${(await startConsole(t)).url}/languages.json`);
  assert.ok(text.startsWith('{"guide":[[{"en":'));
  assert.deepEqual(
    json.guide.map((chapter) => chapter.length),
    [9, 9, 9, 9, 9, 9],
  );
  for (const entry of [...Object.values(json.messages), ...json.guide.flat()]) {
    const written = Object.keys(entry).filter((language) => entry[language].trim());
    assert.deepEqual(written, Object.keys(json.languages), JSON.stringify(entry));
  }
});
