// The portal and the account panel, on a hub with accounts.
import assert from 'node:assert/strict';
import test from 'node:test';
import { password, setupCode, startAccountsHub } from '../support/accounts.mjs';
import { assertUsable, fill, hostile, messages, openPage, press, sees, send, shows } from '../support/browser.mjs';
import { startConsole } from '../support/console.mjs';
import { done, joinRoom, launchDemo, openAccount, row, signIn, submitFolded } from '../support/pages.mjs';

const newPassword = 'New password (15 characters or more)';
const ada = { username: 'ada@example.org', password };
const ben = { username: 'ben@example.org', password };
const room = `Studio ${hostile}`;

/** Presses Refresh until the portal lists these models. */
function seesAgents(page, models) {
  const listed = () => press(page, 'Refresh').then(() => page.locator('#providers b').allTextContents());
  return sees(async () => (await listed()).sort(), models);
}

// Ada owns the hub, Ben uses its portal, and the console on Ada's desk shares the agents.
test('from an empty hub to a team run', async (t) => {
  const hub = await startAccountsHub(t);
  const owner = await openPage(t, hub.url);
  const member = await openPage(t, hub.url);
  const desk = await openPage(t, (await startConsole(t)).page);

  await t.test('the first user sets the hub up', async () => {
    await shows(owner, '#accountTitle', 'Sign in');
    await assertUsable(owner);
    await press(owner, 'Set up a new hub');
    await fill(owner, { 'User name': ada.username, [newPassword]: ada.password, 'Set-up code': 'a guess' });
    await press(owner, 'Create the first account');
    await shows(owner, '#status.bad', 'The name, password or code is not right.');

    await fill(owner, { 'Set-up code': setupCode });
    await press(owner, 'Create the first account');
    await shows(owner, '#roomName', `@${ada.username}`);
    await owner.reload();
    await shows(owner, '.blank', /^No agent is online.*\nNothing has been shared yet/);
    await assertUsable(owner);
  });

  await t.test('an invitation admits a new user to a room', async () => {
    await openAccount(owner, 'Users');
    await submitFolded(owner, 'Create a user', { 'User name': ben.username, [newPassword]: ben.password });
    await press(row(owner, '#identity', ben.username), 'Manage');
    await assertUsable(owner);

    await openAccount(owner);
    await submitFolded(owner, 'Create a room', { Name: room }, { kind: 'invite' });
    await press(row(owner, '#identity', room), 'Manage');
    await press(owner, 'Create a code');
    const code = await owner.locator('#inviteCode').inputValue();
    await owner.getByLabel('Language').selectOption('it');
    await shows(owner, '#status', 'Fatto.');
    assert.equal(await owner.locator('#inviteCode').inputValue(), code);
    await assertUsable(owner);
    await owner.getByLabel('Lingua').selectOption('en');
    await joinRoom(owner, room);

    await signIn(member, ben);
    await openAccount(member);
    await shows(member, '.views button', ['Rooms', 'Profile', 'Devices', 'Activity']);
    await submitFolded(member, 'Use an invitation', { 'Invitation code': ` ${code} ` });
    await joinRoom(member, room);
  });

  await t.test('a signed-in console shares its agents, and the portal asks them', async () => {
    await desk.locator('#signInAdvanced summary').click();
    await fill(desk, { 'Hub address': hub.address });
    await signIn(desk, ada);
    await joinRoom(desk, room);
    await launchDemo(desk, { name: 'attic', alias: 'scout' });
    await launchDemo(desk, { name: 'loft', alias: 'writer' });
    await assertUsable(desk);

    await seesAgents(member, ['scout', 'writer']);
    await member.locator('#target').selectOption(`writer · ${ada.username} · loft`);
    await send(member, 'Not for the room');
    await sees(
      () => messages(member),
      [
        [ben.username, 'Not for the room'],
        ['writer · loft', 'DEMO Not for the room'],
      ],
    );
  });

  await t.test('the transcript holds only what was shared', async () => {
    await member.getByLabel('Share with the room').check();
    await member.locator('#prompt').fill('@scout Nor is this');
    await press(member, 'Broadcast');
    await sees(async () => (await messages(member)).slice(3), [['scout · attic', 'DEMO Nor is this']]);
    await send(member, hostile);
    await shows(owner, '#history pre', [hostile, `DEMO ${hostile}`]);

    await desk.getByLabel('Share with the room').check();
    await send(desk, 'From the desk');
    await shows(owner, '#history pre', [hostile, `DEMO ${hostile}`, 'From the desk', 'DEMO From the desk']);
    await shows(owner, '#history b', /^ben@example.org · \d.*\nben@example.org · writer · loft · \d.*\nada@/);
    await assertUsable(member);
  });

  await t.test('a role dialogue runs its steps in order', async () => {
    await member.getByLabel('Share with the room').uncheck();
    await press(member, 'Clear');
    await member.getByText('Role dialogue', { exact: true }).click();
    await send(member, 'A poem');
    await shows(member, '#messages article:not(.pending) b', [
      `${ben.username} · Role dialogue`,
      '1. Planner · scout · attic · Automatic',
      '2. General · writer · loft · Automatic',
      '3. Reviewer · scout · attic · Automatic',
    ]);
  });

  await t.test('a team set is saved, changed by a user who may, and run', async () => {
    await seesAgents(owner, ['scout', 'writer']);
    await owner.getByText('Team sets', { exact: true }).click();
    await press(owner, 'New set');
    await press(owner, 'Add user');
    await fill(owner, { 'Name of the set': hostile, 'User name': 'nobody@example.org' });
    await owner.locator('.grants select').selectOption('PWR');
    await press(owner, 'Save');
    await shows(owner, '#teamEditor .problem', /not valid/);
    await assertUsable(owner);
    await fill(owner, { 'User name': ben.username.toUpperCase() });
    await press(owner, 'Save');
    await shows(owner, '#status', 'Saved.');

    await press(member, 'Clear');
    await member.getByText('Team sets', { exact: true }).click();
    await member.getByLabel('Agent of this step').first().selectOption('loft');
    await shows(member, '#status', 'Saved.');
    await shows(member, '#teams button', 'Run set');
    await fill(member, { 'Question for the set': 'Why bees?' });
    await press(member, 'Run set');
    await shows(member, '#messages b', [hostile, 'loft', 'loft', 'attic']);
    assert.match((await messages(member)).at(-1)[1], /Goal:\nWhy bees\?\nPrior replies:\nloft: DEMO/);
    await assertUsable(member);

    await desk.getByRole('tab', { name: 'Dialogue' }).click();
    await desk.getByText('Team sets', { exact: true }).click();
    await fill(desk, { 'Question for the set': 'Why wasps?' });
    await press(desk, 'Run set');
    await shows(desk, '#messages b', /You\nloft\nloft\nattic$/);
  });

  await t.test('an ended session leaves nothing behind on its page', async () => {
    await openAccount(owner, 'Devices');
    await press(owner, 'Refresh');
    await press(row(owner, '#identity', ben.username), 'End session');
    await done(owner);
    await assertUsable(owner);
    await shows(member, '#status.bad', 'Your session has ended. Sign in again.');
    assert.doesNotMatch(await member.locator('body').textContent(), /Studio|DEMO|attic/);

    await press(row(owner, '#identity', 'This PC'), 'End session');
    await done(owner);
    await shows(desk, ':is(#roomName, #accountToggle)', ['Only this computer', 'Sign in']);

    const otherTab = await owner.context().newPage();
    await otherTab.goto(hub.url);
    await shows(otherTab, '#roomName', room);
    await press(owner, 'Sign out');
    await shows(otherTab, '#accountTitle', 'Sign in');
  });
});

test('the account panel changes rooms, members, users and the profile', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  const user = await hub.addUser('ben');
  const lab = await root.createRoom('Lab', 'private');
  const page = await openPage(t, hub.url);
  await signIn(page, { username: root.username, password });

  await openAccount(page);
  await press(row(page, '#identity', 'Lab'), 'Manage');
  await fill(page, { 'User name': user.username });
  await press(page, 'Add or change member');
  await done(page);
  assert.equal(await user.outcome('join', { room: lab }), 'ok');
  await press(page, 'Remove');
  await done(page);
  assert.equal(await user.outcome('join', { room: lab }), '403 denied');

  await submitFolded(page, 'Create a room', { Name: 'Vault', [newPassword]: password }, { kind: 'protected' });
  await press(row(page, '#identity', 'Vault'), 'Join');
  await fill(page, { 'Room password': password });
  await page.keyboard.press('Enter');
  await shows(page, '#roomName', 'Vault');

  await openAccount(page, 'Users');
  await press(row(page, '#identity', user.username), 'Manage');
  await press(page, 'Disable account');
  await shows(page, '#identity li .caption > span', ['User · Disabled', 'Hub owner · Active']);

  await openAccount(page, 'Profile');
  await fill(page, { 'Display name': hostile });
  await press(page, 'Save');
  await shows(page, '.person b', hostile);
  const changed = `${password}, changed`;
  const passwords = { 'Current password': password, [newPassword]: changed, 'Repeat the new password': password };
  await submitFolded(page, 'Change password', passwords);
  await shows(page, '#status.bad', 'The two new passwords differ.');
  await assertUsable(page);
  await submitFolded(page, 'Change password', { 'Repeat the new password': changed });
  await done(page);
  await hub.act('login', { username: root.username, password: changed, device: 'PC' });

  await openAccount(page, 'Activity');
  await shows(page, '#identity li b', ['Password changed', 'Profile changed', 'Account disabled', 'Room joined']);
  await press(page, 'Next page');
  await shows(page, '#identity li b', /^Room created\nMember removed\n/);
});

test('a long transcript opens at its end, and older lines come in front without moving the reader', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  await hub.sql(`INSERT INTO tw_room_messages(room_id,author_id,speaker,body)
                 SELECT ${root.personalRoom},${root.uid},'',line FROM generate_series(1,130) line`);
  const lines = (from) => Array.from({ length: 131 - from }, (_, index) => String(from + index));
  const page = await openPage(t, hub.url);
  await signIn(page, { username: root.username, password });
  await shows(page, '#history pre', lines(31));

  const fromEnd = () => page.locator('#history').evaluate((log) => log.scrollHeight - log.scrollTop - log.clientHeight);
  await sees(async () => (await fromEnd()) < 2, true);
  await press(page, 'Show older messages');
  await shows(page, '#history pre', lines(1));
  await shows(page, '#older', []);
  assert.ok((await fromEnd()) < 2);
});

test('a hub that does not answer is reported only until it is back', async (t) => {
  const hub = await startAccountsHub(t);
  const page = await openPage(t, hub.url);
  await signIn(page, { username: (await hub.setUp()).username, password });
  await page.context().setOffline(true);
  await shows(page, '#status.bad', /^The hub is not answering/);
  await page.context().setOffline(false);
  await shows(page, '#status.bad', []);
});
