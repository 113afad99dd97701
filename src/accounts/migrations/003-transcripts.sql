CREATE TABLE tw_room_messages (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    room_id bigint NOT NULL REFERENCES tw_rooms(id),
    author_id bigint NOT NULL REFERENCES tw_users(id),
    speaker varchar(200) NOT NULL,
    body text NOT NULL CHECK (octet_length(body) BETWEEN 1 AND 262144),
    created_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX tw_room_messages_page ON tw_room_messages(room_id, id);
CREATE INDEX tw_room_messages_author ON tw_room_messages(author_id);
