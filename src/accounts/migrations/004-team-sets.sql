CREATE TABLE tw_teams (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    room_id bigint NOT NULL REFERENCES tw_rooms,
    name varchar(80) NOT NULL,
    revision bigint NOT NULL DEFAULT 1
);
CREATE UNIQUE INDEX tw_team_names ON tw_teams(room_id,lower(name));

-- An approved agent is known by its owner and its name, because a worker draws a new instance at every start.
CREATE TABLE tw_team_agents (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    team_id bigint NOT NULL REFERENCES tw_teams ON DELETE CASCADE,
    owner_id bigint NOT NULL REFERENCES tw_users,
    name varchar(64) NOT NULL,
    UNIQUE(team_id,name),
    UNIQUE(team_id,id)
);
CREATE INDEX tw_team_owners ON tw_team_agents(owner_id);

CREATE TABLE tw_team_steps (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    team_id bigint NOT NULL REFERENCES tw_teams ON DELETE CASCADE,
    agent_id bigint NOT NULL,
    position smallint NOT NULL CHECK(position BETWEEN 0 AND 5),
    role varchar(16) NOT NULL CHECK(role IN ('General','Planner','Developer','Reviewer','Tester')),
    task text NOT NULL CHECK(octet_length(task) BETWEEN 1 AND 8192),
    UNIQUE(team_id,position),
    FOREIGN KEY(team_id,agent_id) REFERENCES tw_team_agents(team_id,id) ON DELETE CASCADE
);
CREATE INDEX tw_team_step_agents ON tw_team_steps(team_id,agent_id);

CREATE TABLE tw_team_access (
    id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    team_id bigint NOT NULL REFERENCES tw_teams ON DELETE CASCADE,
    user_id bigint NOT NULL REFERENCES tw_users,
    privilege varchar(3) NOT NULL CHECK(privilege IN ('PWR','USR')),
    UNIQUE(team_id,user_id)
);
CREATE INDEX tw_team_users ON tw_team_access(user_id,team_id);
