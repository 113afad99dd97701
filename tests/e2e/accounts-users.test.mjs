import assert from 'node:assert/strict';
import { test } from 'node:test';

import { password, startAccountsHub, usernameOf } from '../support/accounts.mjs';

const newPassword = 'another long password';

/** The roles that each role may act on and give. */
const manages = { root: ['admin', 'user', 'guest'], admin: ['user', 'guest'], user: [], guest: [] };

/** A caller of each role, and another user of each role but root. */
async function startWithUsers(t) {
  const hub = await startAccountsHub(t);
  const callers = { root: await hub.setUp() };
  const others = { root: callers.root };
  for (const role of manages.root) {
    callers[role] = await hub.addUser(role, role);
    others[role] = await hub.addUser(`other-${role}`, role);
  }
  return { hub, callers, others };
}

test('each role against each action and target', async (t) => {
  const { hub, callers, others } = await startWithUsers(t);
  await hub.sql('CREATE TABLE users_before AS TABLE tw_users; DELETE FROM tw_audit');

  /** What has changed, which is then undone: users that differ, users with a session ended, audit records. */
  const takeChanges = async () => {
    const report = await hub.sql(`
      SELECT 'changed',id,role,enabled FROM (TABLE tw_users EXCEPT TABLE users_before) u;
      SELECT 'ended',user_id FROM tw_sessions JOIN tw_devices d ON d.id=device_id WHERE revoked_at IS NOT NULL;
      DELETE FROM tw_audit RETURNING event,actor_id,subject_id;
      UPDATE tw_sessions SET revoked_at=NULL;
      UPDATE tw_users u SET role=b.role,enabled=true,password_hash=b.password_hash FROM users_before b WHERE u.id=b.id`);
    return report.split('\n').filter(Boolean);
  };

  for (const [callerRole, caller] of Object.entries(callers)) {
    for (const [role, target] of [...Object.entries(others), [callerRole, caller]]) {
      const managed = manages[callerRole].includes(role);
      const becomes = (newRole, enabled = 't') => [`changed|${target.uid}|${newRole}|${enabled}`];
      const cases = [
        ['disable', {}, managed, becomes(role, 'f')],
        ['enable', {}, managed, []],
        ['reset', { password: newPassword }, managed, becomes(role)],
        ['revoke', { target: target.sid }, managed || target === caller, []],
        ...['root', 'admin', 'user', 'guest', 'User'].map((given) => [
          'setRole',
          { role: given },
          managed && manages[callerRole].includes(given),
          given === role ? [] : becomes(given),
        ]),
      ];
      for (const [action, fields, allowed, changed] of cases) {
        const label = `${callerRole} on ${target.username}: ${action} ${fields.role ?? ''}`;
        const outcome = await caller.outcome(action, { target: target.uid, ...fields });
        assert.equal(outcome, allowed ? 'ok' : '403 denied', label);
        if (allowed) {
          const expected = [...changed, `ended|${target.uid}`, `${action}|${caller.uid}|${target.uid}`];
          assert.deepEqual(await takeChanges(), expected, label);
        }
      }
    }
    assert.equal(await caller.outcome('disable', { target: 999 }), '400 badInput');
    assert.deepEqual(await takeChanges(), [], `refusals to ${callerRole} left something`);
  }
});

test('users', async (t) => {
  const { hub, callers, others } = await startWithUsers(t);
  const { root } = callers;

  await t.test('see themselves, and administrators see more', async () => {
    const everybody = [...new Set([...Object.values(callers), ...Object.values(others)])];
    const names = (list, key = 'username') => [...new Set(list.map((row) => row[key]))].sort();
    for (const [role, caller] of Object.entries(callers)) {
      const { users, sessions, audit } = await caller.info();
      const known = names(manages[role].length > 0 ? everybody : [caller]);
      assert.deepEqual(names(users), known, role);
      assert.deepEqual(names(audit, 'actor'), known, role);
      const below = manages[role].flatMap((lower) => [callers[lower], others[lower]]);
      assert.deepEqual(names(sessions, 'user'), names([caller, ...below]), role);
    }

    await hub.sql(`INSERT INTO tw_audit(actor_id,event) SELECT ${root.uid},n::text FROM generate_series(1,60) n`);
    const { audit } = await root.info();
    assert.deepEqual([audit.length, audit[0].event, audit[49].event], [50, '60', '11']);
  });

  await t.test("are created only with a role below their creator's", async () => {
    for (const [callerRole, caller] of Object.entries(callers)) {
      for (const role of ['root', 'admin', 'user', 'guest', '']) {
        const username = usernameOf(`${role}-by-${callerRole}`);
        const outcome = await caller.outcome('createUser', { username, password, role });
        assert.equal(outcome, manages[callerRole].includes(role) ? 'ok' : '403 denied', username);
      }
    }
    const { role, name, rooms, room } = await (await hub.login(usernameOf('guest-by-admin'))).info();
    assert.deepEqual([role, name], ['guest', usernameOf('guest-by-admin')]);
    assert.equal(rooms.find(({ id }) => id === room).name, `@${name}`);
  });

  await t.test('need a free name with a domain, and a sound password', async () => {
    const counts = () => hub.sql('SELECT count(*) FROM tw_rooms UNION ALL SELECT count(*) FROM tw_audit');
    const before = await counts();
    const create = (caller, fields) =>
      caller.outcome('createUser', { username: usernameOf('new'), password, role: 'user', ...fields });
    for (const username of ['new', 'new@-x.org', 'né@x.org', `${'a'.repeat(49)}@x.org`, `a@${'b.'.repeat(38)}cd`]) {
      assert.equal(await create(root, { username }), '400 badInput', username);
    }
    assert.equal(await create(root, { name: '  ' }), '400 badInput');
    assert.equal(await create(root, { username: ' User@example.org' }), '409 conflict');
    assert.equal(await create(root, { password: 'short', role: 'root' }), '400 passwordRules');
    assert.equal(await create(callers.user, { password: 'short' }), '403 denied');
    assert.equal(await counts(), before);
    assert.equal(await create(root, { username: `a@${'b.'.repeat(38)}c` }), 'ok');
  });

  await t.test('edit their own profile', async () => {
    const profile = { name: ' Zoë ', email: '', avatar: 'é'.repeat(12) };
    await callers.guest.act('profile', profile);
    for (const bad of [
      { name: 'n'.repeat(81) },
      { email: 'x' },
      { email: '@'.repeat(255) },
      { avatar: 'a'.repeat(13) },
    ]) {
      assert.equal(await callers.guest.outcome('profile', { ...profile, ...bad }), '400 badInput');
    }
    const { name, email, avatar } = await callers.guest.info();
    assert.deepEqual({ name, email, avatar }, profile);
  });

  await t.test('change their password, which ends their other sessions', async () => {
    const { guest } = callers;
    const elsewhere = await hub.login(guest.username, 'Laptop');
    const change = (old, next) => guest.outcome('changePassword', { old, password: next, target: root.uid });
    const login = (secret) => hub.outcome('login', { username: guest.username, password: secret, device: 'PC' });
    assert.equal(await change('wrong', newPassword), '401 invalidLogin');
    assert.equal(await change(password, 'short'), '400 passwordRules');
    assert.equal(await elsewhere.outcome('info'), 'ok');

    assert.equal(await change(password, newPassword), 'ok');
    assert.deepEqual([await guest.outcome('info'), await elsewhere.outcome('info')], ['ok', '401 expired']);
    assert.deepEqual([await login(password), await login(newPassword)], ['401 invalidLogin', 'ok']);

    for (let attempt = 4; attempt <= 8; attempt++) {
      assert.equal(await change('wrong', password), '401 invalidLogin');
    }
    assert.equal(await change(newPassword, password), '429 slowDown');
  });

  await t.test('sign in again once they are enabled, with the password that was set for them', async () => {
    const { uid: target, username } = others.user;
    await root.act('disable', { target });
    await root.act('reset', { target, password: newPassword });
    await root.act('enable', { target });
    assert.equal(await others.user.outcome('info'), '401 expired');
    assert.equal(await hub.outcome('login', { username, password: newPassword, device: 'PC' }), 'ok');
  });
});
