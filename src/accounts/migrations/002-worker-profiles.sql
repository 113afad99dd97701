-- NULL for a worker that declares no profile: none is ever guessed from its model.
ALTER TABLE tw_agents ADD COLUMN profile varchar(16)
    CHECK (profile IN ('General','Planner','Developer','Reviewer','Tester'));

-- The new column comes last, so that the view's readers find the others where they were.
CREATE OR REPLACE VIEW tw_online AS
SELECT g.id,g.session_id,g.room_id,g.instance,g.name,g.model,g.engine,g.mock,
       g.slots,g.busy,g.last_seen,g.online,a.username,g.profile
FROM tw_agents g JOIN tw_access a ON g.session_id=a.sid AND g.room_id=a.room_id AND a.joined
WHERE g.online AND g.last_seen>now()-interval '12 seconds' AND a.privilege<>'guest';
