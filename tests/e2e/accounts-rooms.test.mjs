import assert from 'node:assert/strict';
import { test } from 'node:test';

import { password, sha256, startAccountsHub } from '../support/accounts.mjs';

const privilegeIn = async (session, room) => (await session.info()).rooms.find(({ id }) => id === room)?.role;

test('rooms', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  const owner = await hub.addUser('owner');
  const stranger = await hub.addUser('stranger');
  const guest = await hub.addUser('guest', 'guest');
  const rooms = { personal: owner.personalRoom };
  for (const kind of ['public', 'protected', 'private', 'invite']) {
    rooms[kind] = await owner.createRoom(`The ${kind} room`, kind);
  }

  await t.test('need a free, plain name and a known kind', async () => {
    for (const [caller, fields, outcome] of [
      [owner, { name: 'COMMONS' }, '409 conflict'],
      [owner, { name: '@root' }, '400 badInput'],
      [owner, { name: 'n'.repeat(81) }, '400 badInput'],
      [owner, { name: 'Commons\0two' }, '400 badInput'],
      [owner, { kind: 'personal' }, '400 badInput'],
      [guest, {}, '400 badInput'],
      [guest, { kind: 'protected', password: 'short' }, '400 passwordRules'],
    ]) {
      const request = { name: 'Free', kind: 'public', ...fields };
      assert.equal(await caller.outcome('createRoom', request), outcome, JSON.stringify(fields));
    }
  });

  await t.test('are seen and joined according to their kind, by administrators like anybody else', async () => {
    for (const [kind, room] of Object.entries(rooms)) {
      const open = kind === 'public' || kind === 'protected';
      for (const [caller, privilege] of [
        [owner, 'owner'],
        [root, open ? 'user' : undefined],
        [guest, open ? 'guest' : undefined],
      ]) {
        const label = `${caller.username} in the ${kind} room`;
        assert.equal(await privilegeIn(caller, room), privilege, label);
        assert.equal(await caller.outcome('join', { room, password }), privilege ? 'ok' : '403 denied', label);
        assert.equal((await caller.info()).room === room, Boolean(privilege), label);
      }
    }
    assert.equal(await owner.outcome('join', { room: 0 }), '403 denied');
  });

  await t.test('with a password allow eight guesses, and only they count', async () => {
    for (let guess = 0; guess < 8; guess++) {
      assert.equal(await stranger.outcome('join', { room: rooms.protected, password: 'guess' }), '401 invalidLogin');
    }
    assert.equal(await stranger.outcome('join', { room: rooms.protected, password }), '429 slowDown');
    assert.equal(await stranger.outcome('join', { room: rooms.public }), 'ok');
  });

  await t.test('lose the workers of a session that joins anew', async () => {
    await hub.sql(`INSERT INTO tw_agents(session_id,room_id,instance,name,model,engine,mock,slots,busy)
                   SELECT id,room_id,id,id,'m','Demo',true,1,0 FROM tw_sessions WHERE id IN (${stranger.sid},${owner.sid})`);
    await stranger.join(rooms.public);
    assert.equal(await hub.sql('SELECT session_id FROM tw_agents WHERE online'), `${owner.sid}`);
  });

  await t.test('take members and invitations according to their kind', async () => {
    for (const [kind, room] of Object.entries(rooms)) {
      const member = { room, username: stranger.username, role: 'user' };
      const closed = kind === 'private' || kind === 'invite' ? 'ok' : '403 denied';
      assert.equal(await owner.outcome('grant', member), closed, kind);
      assert.equal(await owner.outcome('removeMember', member), closed, kind);
      assert.equal(await owner.outcome('invite', { room }), kind === 'invite' ? 'ok' : '403 denied', kind);
    }
  });

  await t.test('run out with the 16-bit ids', async () => {
    await hub.sql('ALTER TABLE tw_rooms ALTER id RESTART 65535');
    assert.equal(await owner.createRoom('Last', 'public'), 65535);
    assert.equal(await owner.outcome('createRoom', { name: 'Beyond', kind: 'public' }), '503 dbError');
  });
});

test('members', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  const owner = await hub.addUser('owner');
  const room = await owner.createRoom('Club', 'invite');
  const grant = ({ username }, role) => owner.act('grant', { room, username, role });
  const members = {};
  for (const role of ['moderator', 'user', 'guest']) {
    members[role] = await hub.addUser(role);
    await grant(members[role], role);
  }
  const target = await hub.addUser('target');
  const { username } = target;

  await t.test('are managed by each privilege up to the one below its own', async () => {
    const roles = Object.keys(members);
    for (const [caller, manages] of [
      [owner, roles],
      [members.moderator, ['user', 'guest']],
      [members.user, []],
      [members.guest, []],
      [root, []],
    ]) {
      for (const before of roles) {
        // No role stands for removal.
        for (const role of [...roles, undefined]) {
          await grant(target, before);
          const allowed = manages.includes(before) && (!role || manages.includes(role));
          const label = `${caller.username}: ${before} to ${role}`;
          const outcome = await caller.outcome(role ? 'grant' : 'removeMember', { room, username, role });
          assert.equal(outcome, allowed ? 'ok' : '403 denied', label);
          assert.equal(await privilegeIn(target, room), allowed ? role : before, label);
        }
      }
      const manager = manages.length > 0;
      assert.equal(await caller.outcome('invite', { room }), manager ? 'ok' : '403 denied');
      const listed = (await caller.info()).members.find((member) => member.username === members.user.username);
      assert.deepEqual(listed, manager ? { room, username: members.user.username, role: 'user' } : undefined);
    }
  });

  await t.test("are enabled users other than the owner, with a member's role", async () => {
    const disabled = await hub.addUser('disabled');
    await root.act('disable', { target: disabled.uid });
    for (const bad of [
      { username: owner.username },
      { username: disabled.username },
      { username: '' },
      { role: 'owner' },
    ]) {
      assert.equal(await owner.outcome('grant', { room, username, role: 'user', ...bad }), '400 badInput');
    }
  });

  await t.test('are put out of the room when they are removed', async () => {
    const elsewhere = await hub.addSession(target);
    await target.join(room);
    await members.user.join(room);
    await owner.act('removeMember', { room, username: username.toUpperCase() });
    const joined = await Promise.all([target, elsewhere, members.user].map(async (one) => (await one.info()).room));
    assert.deepEqual(joined, [null, target.personalRoom, room]);
    assert.equal(
      await hub.sql('SELECT event,actor_id,subject_id,room_id FROM tw_audit ORDER BY id DESC LIMIT 1'),
      `removeMember|${owner.uid}|${target.uid}|${room}`,
    );
  });

  await t.test('come by an invitation that works as given and for a day', async () => {
    const { code } = await owner.act('invite', { room });
    assert.match(code, /^[0-9a-f]{64}$/);
    assert.equal(await target.outcome('redeem', { code: code.toUpperCase() }), '403 denied');
    await members.moderator.act('redeem', { code });
    assert.equal(await privilegeIn(members.moderator, room), 'moderator');

    const old = await owner.act('invite', { room });
    await hub.sql(
      `UPDATE tw_invites SET expires_at=expires_at-interval '24 hours' WHERE digest='\\x${sha256(old.code)}'`,
    );
    assert.equal(await target.outcome('redeem', old), '403 denied');
  });

  await t.test('grow by one when many redeem one invitation at once, through two hubs', async () => {
    const hubs = [hub, await startAccountsHub(t, { cluster: hub.cluster })];
    const rivals = [];
    for (let i = 0; i < 12; i++) {
      rivals.push(await hub.addUser(`rival${i}`));
    }
    const invitation = await owner.act('invite', { room });
    const outcomes = await Promise.all(rivals.map(({ token }, i) => hubs[i % 2].outcome('redeem', invitation, token)));
    assert.deepEqual([...outcomes].sort(), [...Array(11).fill('403 denied'), 'ok']);
    assert.deepEqual(
      await Promise.all(rivals.map((rival) => privilegeIn(rival, room))),
      outcomes.map((outcome) => (outcome === 'ok' ? 'user' : undefined)),
    );
  });

  await t.test('manage nothing once their user is a guest', async () => {
    await root.act('setRole', { target: owner.uid, role: 'guest' });
    const demoted = await hub.login(owner.username);
    assert.equal(await privilegeIn(demoted, room), 'guest');
    assert.equal(await demoted.outcome('invite', { room }), '403 denied');
  });
});

test('transcripts', async (t) => {
  const hub = await startAccountsHub(t);
  const root = await hub.setUp();
  const guest = await hub.addUser('guest', 'guest');
  const room = await root.createRoom('Lab', 'public');

  await t.test('are read and written only in the joined room, and not written by guests', async () => {
    for (const action of ['publish', 'transcript']) {
      assert.equal(await root.outcome(action, { room, name: 'hello' }), '403 denied');
    }
    await root.join(room);
    await guest.join(room);
    assert.equal(await guest.outcome('publish', { room, name: 'hello' }), '403 denied');
    assert.equal(await root.outcome('publish', { room, name: 'a\0b' }), '400 badInput');
    assert.deepEqual(await guest.act('transcript', { room }), { hasMore: false, lines: [] });

    const text = ' é\t'.padEnd(262_143, 'x');
    assert.deepEqual(await root.act('publish', { room, name: text, role: 'Planner' }), {});
    const at = Number(
      await hub.sql("SELECT extract(epoch FROM date_trunc('second',created_at)) FROM tw_room_messages"),
    );
    const { lines } = await guest.act('transcript', { room });
    assert.deepEqual(lines, [{ id: 1, user: root.username, name: 'Planner', text, at }]);
    assert.equal(await hub.sql("SELECT count(*) FROM tw_audit WHERE event IN ('publish','transcript')"), '0');
  });

  await t.test('page in both directions', async () => {
    // The room has the odd ids from 1 to 499, and another room the even ones.
    await hub.sql(`INSERT INTO tw_room_messages(room_id,author_id,speaker,body)
                   SELECT CASE n%2 WHEN 1 THEN ${room} ELSE ${root.personalRoom} END,${root.uid},'',n
                   FROM generate_series(2,500) n`);
    const odd = (first, last) => Array.from({ length: (last - first) / 2 + 1 }, (_, i) => first + 2 * i);
    for (const [fields, ids, hasMore] of [
      [{}, odd(301, 499), true],
      [{ kind: 'older', target: 301 }, odd(101, 299), true],
      [{ kind: 'older', target: 201 }, odd(1, 199), false],
      [{ kind: 'older', target: 1 }, [], false],
      [{ target: 297 }, odd(299, 497), true],
      [{ kind: 'Older', target: 299 }, odd(301, 499), false],
      [{ target: 499 }, [], false],
    ]) {
      const page = await guest.act('transcript', { room, ...fields });
      assert.deepEqual([page.lines.map(({ id }) => id), page.hasMore], [ids, hasMore], JSON.stringify(fields));
    }
    for (const fields of [{ target: -1 }, { kind: 'older' }]) {
      assert.equal(await guest.outcome('transcript', { room, ...fields }), '400 badInput');
    }
  });
});
