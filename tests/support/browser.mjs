// Drives the pages in Chromium: the one on the PATH, or the one that CHROMIUM names.
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { after } from 'node:test';
import { setTimeout as pause } from 'node:timers/promises';
import axe from 'axe-core';
import { chromium } from 'playwright-core';

// Far beyond what any step needs, since a sanitizer build on a busy machine is slow.
const patience = 60_000;

const wide = { width: 1280, height: 800 };
const narrow = { width: 360, height: 740 };

/** Loses its tags if it is ever read as markup, and then also raises a script error. */
export const hostile = `<img src=x onerror="throw 1"><i>x</i>`;

function executablePath() {
  const candidates = process.env.PATH.split(path.delimiter).map((folder) => path.join(folder, 'chromium'));
  const found = process.env.CHROMIUM ?? candidates.find(existsSync);
  assert.ok(found, 'Chromium is not installed; scripts/test installs it.');
  return found;
}

const browser = await chromium.launch({ executablePath: executablePath() });
const faults = [];

after(async () => {
  await browser.close();
  assert.deepEqual(faults, []);
});

/**
 * Opens an address with cookies and storage of its own, until the test ends. A script error, or a request to anywhere
 * but the page's own server, fails the test file.
 */
export async function openPage(t, address) {
  const context = await browser.newContext({ viewport: wide, reducedMotion: 'reduce' });
  t.after(() => context.close());
  context.setDefaultTimeout(patience);
  context.on('weberror', (fault) => faults.push(`${t.name}: ${fault.error().stack}`));
  context.on('request', (request) => {
    if (new URL(request.url()).origin !== new URL(address).origin) faults.push(`${t.name}: fetched ${request.url()}`);
  });
  const page = await context.newPage();
  await page.goto(address);
  return page;
}

/** Waits until `read()` gives what is expected: a text that matches a pattern, or else an equal value. */
export async function sees(read, expected) {
  const check = expected instanceof RegExp ? assert.match : assert.deepEqual;
  for (const end = Date.now() + patience; ; await pause(50)) {
    try {
      return check(await read(), expected);
    } catch (error) {
      if (Date.now() > end) throw error;
    }
  }
}

/** Waits until the visible elements of a selector hold these texts, or until together they match a pattern. */
export function shows(page, selector, expected) {
  const texts = () => page.locator(`${selector} >> visible=true`).allTextContents();
  return expected instanceof RegExp
    ? sees(async () => (await texts()).join('\n'), expected)
    : sees(texts, [expected].flat());
}

/** The finished messages of a log, each as `[author, text]`. */
export function messages(page, log = '#messages') {
  const read = (articles) => articles.map((node) => ['b', 'pre'].map((tag) => node.querySelector(tag).textContent));
  return page.locator(`${log} article:not(.pending)`).evaluateAll(read);
}

export const press = (page, name) => page.getByRole('button', { name, exact: true }).click();

/** Types into the visible fields of these labels. */
export async function fill(page, values) {
  for (const [label, value] of Object.entries(values)) {
    await page.getByLabel(label, { exact: true }).locator('visible=true').fill(value);
  }
}

/** Sends a prompt by keyboard, as soon as the page takes one. */
export async function send(page, prompt) {
  await page.locator('#prompt').fill(prompt);
  await page.locator('#send:enabled').waitFor();
  await page.locator('#prompt').press('Enter');
}

/** Checks what is on the page now, by day on a desktop and by night on a phone. */
export async function assertUsable(page) {
  await page.evaluate(axe.source);
  for (const [colorScheme, viewport] of Object.entries({ dark: narrow, light: wide })) {
    await page.emulateMedia({ colorScheme });
    await page.setViewportSize(viewport);
    assert.deepEqual(await page.evaluate(findFaults), [], `${colorScheme}, ${viewport.width} pixels wide`);
  }
}

// Runs in the page.
async function findFaults() {
  const { violations } = await window.axe.run({ resultTypes: ['violations'] });
  const serious = violations.filter(({ impact }) => impact === 'serious' || impact === 'critical');

  const scrolls = (node) => node === document.documentElement || getComputedStyle(node).overflowX === 'auto';
  const tooWide = [...document.querySelectorAll('*')].filter(
    (node) => scrolls(node) && node.scrollWidth > node.clientWidth,
  );

  const { messages } = await (await fetch('/languages.json')).json();
  const keys = [...document.querySelectorAll('*')].flatMap(({ dataset: data }) => [
    data.t,
    data.aria,
    data.title,
    data.placeholder,
    data.help,
  ]);

  return [
    ...serious.map(({ help, nodes }) => `${help}: ${nodes.map(({ target }) => target)}`),
    ...tooWide.map((node) => `Scrolls sideways: ${node.localName}#${node.id}`),
    ...keys.filter((key) => key && !(key in messages)).map((key) => `Not in the catalogue: ${key}`),
  ];
}
