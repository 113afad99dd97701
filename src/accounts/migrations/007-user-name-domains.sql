-- User names gain a domain. Every user keeps its id.

-- A column cannot change its type under a view, so the views are taken down and put back as they were.
DO $$
DECLARE
    active_sql text := pg_get_viewdef('tw_active'::regclass);
    access_sql text := pg_get_viewdef('tw_access'::regclass);
    online_sql text := pg_get_viewdef('tw_online'::regclass);
BEGIN
    DROP VIEW tw_online, tw_access, tw_active;
    ALTER TABLE tw_users DROP CONSTRAINT tw_users_username_check, ALTER COLUMN username TYPE varchar(79);
    EXECUTE 'CREATE VIEW tw_active AS ' || active_sql;
    EXECUTE 'CREATE VIEW tw_access AS ' || access_sql;
    EXECUTE 'CREATE VIEW tw_online AS ' || online_sql;
END
$$;

-- The migration runner sets tallowick.domain to the domain that the program was built with.
UPDATE tw_users SET username=username || '@' || current_setting('tallowick.domain');
UPDATE tw_rooms r SET name='@' || u.username FROM tw_users u WHERE r.kind='personal' AND r.owner_id=u.id;

CREATE FUNCTION tw_valid_username(text) RETURNS boolean LANGUAGE sql IMMUTABLE STRICT AS $$
    SELECT length($1)<=79 AND $1 COLLATE "C" ~
        '^[a-z0-9._-]{1,48}@[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?([.][a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?)*$'
$$;
ALTER TABLE tw_users ADD CONSTRAINT tw_users_username_check CHECK(tw_valid_username(username));
