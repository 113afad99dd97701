// What the page knows of the console. The views draw from it whenever it has `changed`.
import { call } from './api.js';

export const state = {
  /** The last answer of /status; an empty console until the first one arrives. */
  status: { local: [], nodes: [], presets: [], files: [], room: 0 },
  loaded: false,
  /** The hub's account information while signed in. */
  identity: null,
  /** The models whose turn is running. */
  pending: [],
  tab: 'chat',
};

const views = [];
const statusListeners = [];
let reads = 0;
let newestRead = 0;

export const onChange = (draw) => views.push(draw);

export const changed = () => views.forEach((draw) => draw());

/** Registers `listener(status, first)` for every status that differs from the one before. */
export const onStatus = (listener) => statusListeners.push(listener);

export async function readStatus() {
  const read = ++reads;
  const status = await call('/status');
  // A poll may be overtaken by the read that follows an action.
  if (read < newestRead) return;
  newestRead = read;
  if (JSON.stringify(status) === JSON.stringify(state.status)) return;

  const first = !state.loaded;
  Object.assign(state, { status, loaded: true });
  changed();
  for (const listener of statusListeners) listener(status, first);
}

/** Every agent in reach as a node: this console's own, which carry their `local` entry, then the room's others. */
export function agents() {
  const { local, nodes } = state.status;
  const isLocal = (node) => local.some(({ info }) => info.instance === node.info.instance);
  return [...local.map((entry) => ({ info: entry.info, local: entry })), ...nodes.filter((node) => !isLocal(node))];
}

export const sharedAgents = () => agents().filter(({ local }) => !local || local.shared);

export const models = () => [...new Set(agents().map(({ info }) => info.model))];
