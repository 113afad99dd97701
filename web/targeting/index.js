// Served as /targeting.js: how the console and the portal choose agents, talk to them and show what they said.
export { engineLabel, isFree, joinLabels, originLabel, profileLabel, profiles, sharedTargets } from './agents.js';
export { messageLog } from './message-log.js';
export { isAddressed, promptKeys, routePrompt } from './prompt.js';
export { dialogue } from './role-dialogue.js';
export { rolePanel } from './role-panel.js';
export { publisher, sharing } from './sharing.js';
export { teamPanel } from './team-panel.js';
export { cut } from './text.js';
