// A node is a listed worker, `{info, owner, device}`; an agent is its `info`.
import { catalog, t } from '/identity.js';

export const profiles = ['General', 'Planner', 'Developer', 'Reviewer', 'Tester'];

export const joinLabels = (...parts) => parts.filter(Boolean).join(' · ');

export const isFree = (agent) => agent.busy < agent.slots;

export const profileLabel = (profile) => t(profiles.includes(profile) ? profile.toLowerCase() : 'unknownProfile');

export const engineLabel = (engine) =>
  Object.hasOwn(catalog.messages, `engine_${engine}`) ? t(`engine_${engine}`) : engine;

/** Whose agent it is and where it runs. A device left at its default name, in any language, says nothing. */
export function originLabel({ owner, device, info }) {
  const unnamed = Object.values(catalog.messages.thisPC).includes(device);
  return joinLabels(owner, !unnamed && device, info.name);
}

/** One agent for each model, with a free slot where there is one. */
export function sharedTargets(nodes) {
  const byModel = new Map();
  for (const { info } of nodes) {
    const chosen = byModel.get(info.model);
    if (!chosen || (!isFree(chosen) && isFree(info))) byModel.set(info.model, info);
  }
  return [...byModel.values()];
}
