import { el, phrase, t } from '/identity.js';
import { cut } from './text.js';

const speakerLimit = 200;

/** The check box that shares the conversation with the room, placed in front of `before`. */
export function sharing(before) {
  const box = el('input', { id: 'shareHistory', type: 'checkbox' });
  const help = { 'data-title': 'roomSharingHelp', title: t('roomSharingHelp') };
  const row = el('label', { class: 'check sharing', ...help }, box, phrase('span', 'roomSharing'));
  before.before(row);
  return { box, row };
}

/** Gives a function that adds a speaker's text to the room's transcript, or does nothing when not `enabled`. */
export function publisher(enabled, room, post) {
  return async (speaker, text) => {
    // The transcript takes no blank line, and an empty reply is no reason to stop a conversation.
    if (enabled && text.trim()) await post({ action: 'publish', room, role: cut(speaker, speakerLimit), name: text });
  };
}
