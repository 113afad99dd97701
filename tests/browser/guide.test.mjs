import assert from 'node:assert/strict';
import test from 'node:test';
import { assertUsable, openPage, shows } from '../support/browser.mjs';
import { startConsole } from '../support/console.mjs';

test('the guide shows six chapters in either language, and prints one to a page', async (t) => {
  const page = await openPage(t, `${(await startConsole(t)).url}/manual?lang=klingon`);
  for (const [language, other] of [
    ['en', 'Italiano'],
    ['it', 'English'],
  ]) {
    await page.locator(`#download[href="/manual/Tallowick-${language}.pdf"]`).waitFor();
    await shows(page, '.chapter .number', ['01', '02', '03', '04', '05', '06']);
    await assertUsable(page);
    const printed = await page.pdf({ preferCSSPageSize: true });
    assert.equal(printed.toString('latin1').match(/\/Type \/Page\b/g).length, 6, language);
    await page.getByRole('link', { name: other }).click();
  }
  // The link back leads to the English guide, whose script has fetched what it needs before the page closes.
  await page.locator('#download[href="/manual/Tallowick-en.pdf"]').waitFor();
});
