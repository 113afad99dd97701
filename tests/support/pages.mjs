// What a user does on the console page and the portal page, for the tests that start from there.
import { fill, press, shows } from './browser.mjs';

/** Starts a demo agent through the console's launch editor. */
export async function launchDemo(page, { name, alias = '', profile = 'General' }) {
  await press(page, 'New agent');
  await page.locator('#engine').selectOption('Demo');
  await page.locator('#profile').selectOption(profile);
  if (!(await page.locator('#alias').isVisible())) await page.locator('#launch summary').click();
  await page.locator('#name').fill(name);
  await page.locator('#alias').fill(alias);
  // With one slot, a list read during an earlier turn could show the agent as busy.
  await page.locator('#slots').fill('4');
  await page.locator('#launchSave').click();
  await page.locator('#launch').waitFor({ state: 'hidden' });
}

/** The row of a list that mentions a text. */
export const row = (page, list, hasText) => page.locator(`${list} li`, { hasText });

/** Waits for the end of an account action. The panel ignores the next one until then. */
export const done = (page) => shows(page, '#status', 'Done.');

export async function signIn(page, { username, password }) {
  await fill(page, { 'User name': username, Password: password });
  await page.locator('#login-submit').click();
  await done(page);
}

export async function openAccount(page, view = 'Rooms') {
  if (!(await page.locator('#identity').isVisible())) await press(page, 'My account');
  await press(page, view);
}

/** Fills in and sends one of the account panel's folded forms. `choices` gives its lists' values by their names. */
export async function submitFolded(page, title, values, choices = {}) {
  const fold = page.locator('#identity details', { hasText: title });
  if (!(await fold.locator('form').isVisible())) await fold.locator('summary').click();
  for (const [name, value] of Object.entries(choices)) await fold.locator(`[name=${name}]`).selectOption(value);
  await fill(fold, values);
  await press(fold, title);
}

export async function joinRoom(page, name) {
  await openAccount(page);
  await press(row(page, '#identity', name), 'Join');
  await done(page);
  await shows(page, '#roomName', name);
}
