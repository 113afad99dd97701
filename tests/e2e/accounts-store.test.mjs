import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { test } from 'node:test';

import { password, setupCode, startAccountsHub, startCluster, usernameOf } from '../support/accounts.mjs';
import { eventually, freePort, run } from '../support/program.mjs';

/** Of `password`. */
const passwordHash =
  '$argon2id$v=19$m=19456,t=2,p=1$c2l4dGVlbiBieXRlIHNhbA$owO/0ofXc/nrMKJ6GaXz1mScOzy5/lbJj3+2Ql+hZmc';
const versions = "SELECT string_agg(version::text,',' ORDER BY id) FROM tw_migrations";
const tables = "SELECT string_agg(tablename,',' ORDER BY tablename) FROM pg_tables WHERE schemaname='public'";

/** The diagnostics of a hub that must fail to start. */
async function refusedStart(env, args = []) {
  const { status, stderr } = await run(['hub', '--listen', '127.0.0.1:0', '--mqtt-port', await freePort(), ...args], {
    env,
  });
  assert.equal(status, 1, stderr);
  return stderr;
}

test('the hub does not start on wrong settings', async (t) => {
  for (const url of ['', 'postgres://localhost/db', 'host=/run/postgresql,example.org', 'hostaddr=127.0.0.1']) {
    assert.equal(await refusedStart({ TALLOWICK_DATABASE_URL: url }), 'Error: Use a private PostgreSQL socket\n', url);
  }
  assert.match(await refusedStart({ TALLOWICK_DATABASE_URL: 'host=/nowhere' }), /^Error: .*No such file or directory/);

  const env = { TALLOWICK_DATABASE_URL: (await startCluster(t)).url };
  assert.equal(await refusedStart(env, ['--room', 'A:1']), 'Error: Account rooms are managed through the directory\n');
  assert.match(await refusedStart({ ...env, TALLOWICK_SETUP_DIGEST: '0g' }), /^Error: .*character/i);
});

test('a populated version 4 database is upgraded, and keeps its users', async (t) => {
  const cluster = await startCluster(t);
  const folder = new URL('../../src/accounts/migrations/', import.meta.url);
  const upToFour = readdirSync(folder).sort().slice(0, 4);
  await cluster.sql(`
    CREATE TABLE tw_migrations(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, version int UNIQUE NOT NULL,
                               applied_at timestamptz NOT NULL DEFAULT now());
    INSERT INTO tw_migrations(version) VALUES(1),(2),(3),(4);
    ${upToFour.map((name) => readFileSync(new URL(name, folder))).join('\n')}
    ALTER TABLE tw_users ALTER id RESTART 41;
    INSERT INTO tw_users(username,display_name,password_hash,role)
    VALUES('ada','Ada','${passwordHash}','root'),(repeat('b',48),'B','','user');
    INSERT INTO tw_rooms(name,owner_id,kind) VALUES('ada',41,'personal'),('b',42,'personal'),('Club',42,'private');
    INSERT INTO tw_members(room_id,user_id,role) VALUES(3,41,'moderator')`);

  const hub = await startAccountsHub(t, { cluster });
  assert.equal(await hub.sql(versions), '1,2,3,4,7');
  const { users, rooms } = await (await hub.login('ada@tallowick.internal')).info();
  assert.deepEqual(
    users.map(({ id, username }) => `${id} ${username}`),
    ['41 ada@tallowick.internal', `42 ${'b'.repeat(48)}@tallowick.internal`],
  );
  assert.deepEqual(
    rooms.map(({ name, role }) => `${name} ${role}`),
    ['@ada@tallowick.internal owner', 'Club moderator'],
  );
});

test('a failing migration leaves nothing', async (t) => {
  const { url, sql } = await startCluster(t);
  await sql('CREATE TABLE tw_teams()');
  assert.equal(await refusedStart({ TALLOWICK_DATABASE_URL: url }), 'Error: relation "tw_teams" already exists\n');
  assert.equal(await sql(tables), 'tw_teams');
});

test('two hubs that start at once migrate once, and set up one root user', async (t) => {
  const cluster = await startCluster(t);
  // Both are held at the migration lock, so that they truly race when it is given up.
  const holder = cluster.sql('SELECT pg_advisory_lock(143915726),pg_sleep(600)').catch(() => {});
  const locks = (granted) =>
    cluster.sql(`SELECT count(*) FROM pg_locks WHERE locktype='advisory' AND granted=${granted}`);
  await eventually(async () => (await locks(true)) === '1');
  const starting = Promise.all([startAccountsHub(t, { cluster }), startAccountsHub(t, { cluster })]);
  await eventually(async () => (await locks(false)) === '2');
  await cluster.sql("SELECT pg_cancel_backend(pid) FROM pg_locks WHERE locktype='advisory' AND granted");
  await holder;
  const hubs = await starting;
  assert.equal(await cluster.sql(versions), '1,2,3,4,7');

  const setUp = (hub, i) =>
    hub.outcome('setup', { username: usernameOf(`root${i}`), password, code: setupCode, device: 'PC' });
  assert.deepEqual((await Promise.all(hubs.map(setUp))).sort(), ['403 denied', 'ok']);
});

test('sessions outlive a hub, and an idle hub ends with its database', async (t) => {
  const first = await startAccountsHub(t);
  const { token } = await first.setUp();
  await first.stop();

  const hub = await startAccountsHub(t, { cluster: first.cluster });
  assert.equal(await hub.outcome('info', {}, token), 'ok');
  await hub.cluster.stop();
  const { status, stderr } = await hub.finish();
  assert.deepEqual([status, stderr], [1, `Directory ${hub.address}\nPostgreSQL disconnected\n`]);
});

test('a change whose audit record cannot be written is not made', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  await hub.sql("ALTER TABLE tw_audit ADD CHECK(event<>'logout')");
  assert.equal(await root.outcome('logout'), '503 dbError');
  assert.equal(await root.outcome('info'), 'ok');
});
