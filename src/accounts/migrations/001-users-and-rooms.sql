CREATE TABLE tw_users (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    username varchar(48) NOT NULL UNIQUE CHECK(username ~ '^[a-z0-9._-]{3,48}$'),
    display_name varchar(80) NOT NULL,
    email varchar(254),
    avatar varchar(12),
    password_hash text NOT NULL,
    role text NOT NULL CHECK(role IN ('root','admin','user','guest')),
    enabled boolean NOT NULL DEFAULT true,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE UNIQUE INDEX tw_single_root ON tw_users(role) WHERE role='root';

-- A room's id is the 16-bit room id of the whole system.
CREATE TABLE tw_rooms (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY CHECK(id<=65535),
    name varchar(80) NOT NULL,
    owner_id bigint NOT NULL REFERENCES tw_users,
    kind text NOT NULL CHECK(kind IN ('personal','public','private','protected','invite')),
    password_hash text,
    CHECK((kind='protected')=(password_hash IS NOT NULL))
);
CREATE UNIQUE INDEX tw_personal ON tw_rooms(owner_id) WHERE kind='personal';
CREATE UNIQUE INDEX tw_room_name ON tw_rooms(lower(name)) WHERE kind<>'personal';

CREATE TABLE tw_members (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    room_id bigint NOT NULL REFERENCES tw_rooms,
    user_id bigint NOT NULL REFERENCES tw_users,
    role text NOT NULL CHECK(role IN ('moderator','user','guest')),
    UNIQUE(room_id,user_id)
);
CREATE INDEX tw_members_user ON tw_members(user_id,room_id);

CREATE TABLE tw_devices (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    user_id bigint NOT NULL REFERENCES tw_users,
    name varchar(64) NOT NULL,
    UNIQUE(user_id,name)
);

-- Only the SHA-256 digest of a token is kept. room_id is the room that the session has joined.
CREATE TABLE tw_sessions (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    device_id bigint NOT NULL REFERENCES tw_devices,
    digest bytea NOT NULL UNIQUE,
    issued_at timestamptz NOT NULL DEFAULT now(),
    expires_at timestamptz NOT NULL DEFAULT now()+interval '12 hours',
    revoked_at timestamptz,
    room_id bigint REFERENCES tw_rooms
);
CREATE INDEX tw_active_devices ON tw_sessions(device_id,expires_at) WHERE revoked_at IS NULL;
CREATE INDEX tw_session_rooms ON tw_sessions(room_id);

CREATE TABLE tw_agents (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    session_id bigint NOT NULL REFERENCES tw_sessions,
    room_id bigint NOT NULL REFERENCES tw_rooms,
    instance varchar(32) NOT NULL UNIQUE,
    name varchar(64) NOT NULL,
    model varchar(200) NOT NULL,
    engine varchar(64) NOT NULL,
    mock boolean NOT NULL,
    slots smallint NOT NULL,
    busy smallint NOT NULL,
    last_seen timestamptz NOT NULL DEFAULT now(),
    online boolean NOT NULL DEFAULT true
);
CREATE INDEX tw_live_room ON tw_agents(room_id,last_seen) WHERE online;
CREATE INDEX tw_agent_session ON tw_agents(session_id);

-- Only the SHA-256 digest of a code is kept.
CREATE TABLE tw_invites (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    room_id bigint NOT NULL REFERENCES tw_rooms,
    issuer_id bigint NOT NULL REFERENCES tw_users,
    digest bytea NOT NULL UNIQUE,
    expires_at timestamptz NOT NULL DEFAULT now()+interval '24 hours',
    redeemed_by bigint REFERENCES tw_users
);

CREATE TABLE tw_audit (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    actor_id bigint NOT NULL REFERENCES tw_users,
    subject_id bigint REFERENCES tw_users,
    room_id bigint REFERENCES tw_rooms,
    event varchar(32) NOT NULL,
    occurred_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX tw_audit_actor ON tw_audit(actor_id,id DESC);

-- One row for each ticket issued. A session's job rate is counted here.
CREATE TABLE tw_jobs (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    requester_id bigint NOT NULL REFERENCES tw_sessions,
    agent_id bigint NOT NULL REFERENCES tw_agents,
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX tw_usage ON tw_jobs(requester_id,created_at);
CREATE INDEX tw_jobs_agent ON tw_jobs(agent_id);

-- The sessions that are valid now.
CREATE VIEW tw_active AS
SELECT s.id sid,u.id uid,u.username,u.role,d.name device,s.room_id,s.expires_at
FROM tw_sessions s JOIN tw_devices d ON d.id=s.device_id JOIN tw_users u ON u.id=d.user_id
WHERE u.enabled AND s.revoked_at IS NULL AND s.expires_at>now();

-- For every valid session, each room that it may see and its privilege there. Being root or admin gives none.
CREATE VIEW tw_access AS
SELECT a.sid,a.uid,a.username,r.id room_id,r.name,r.kind,a.room_id=r.id joined,
       CASE WHEN a.role='guest' THEN 'guest' WHEN r.owner_id=a.uid THEN 'owner'
            ELSE coalesce(m.role,'user') END privilege
FROM tw_active a JOIN tw_rooms r ON true LEFT JOIN tw_members m ON m.user_id=a.uid AND m.room_id=r.id
WHERE r.owner_id=a.uid OR r.kind IN ('public','protected') OR (r.kind<>'personal' AND m.id IS NOT NULL);

-- The workers that count as online.
CREATE VIEW tw_online AS
SELECT g.*,a.username
FROM tw_agents g JOIN tw_access a ON g.session_id=a.sid AND g.room_id=a.room_id AND a.joined
WHERE g.online AND g.last_seen>now()-interval '12 seconds' AND a.privilege<>'guest';
