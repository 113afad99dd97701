// The hub decides who may do what; these rules only keep the panel from offering what it would refuse.

/** The message key of a role. The key "user" is taken by the user name field. */
export const roleKey = (role) => (role === 'user' ? 'userRole' : role);

export const roleChoices = (roles) => roles.map((role) => [roleKey(role), role]);

export const isAdmin = (me) => me.role === 'root' || me.role === 'admin';

/** The roles that an administrator may give, which are also the roles of the users they may manage. */
export const managedRoles = (me) => (me.role === 'root' ? ['user', 'guest', 'admin'] : ['user', 'guest']);

export const managesMembers = (room) =>
  ['private', 'invite'].includes(room.kind) && ['owner', 'moderator'].includes(room.role);
