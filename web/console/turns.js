// One turn of one speaker: an agent, or the external participant behind the bridge.
import { $, t } from '/identity.js';
import { call } from './api.js';
import { readFeed } from './feed.js';
import { models, state } from './state.js';

// No model's name is blank, so this value cannot be taken for one.
const external = ' ';
const invitationSeconds = 600;

export const userMessage = (content) => ({ role: 'user', content });

export const speakerName = (speaker) => (speaker === external ? t('external') : speaker);

/** Everyone who can take a turn, as the choices of a list. */
export function speakerChoices() {
  const speakers = state.status.bridge ? [...models(), external] : models();
  return speakers.map((speaker) => [speakerName(speaker), speaker]);
}

/** Gives the speaker's reply message. The console records the reply, or the skipped turn, in the feed. */
export async function takeTurn(speaker, chat, signal) {
  const invited = speaker === external;
  const stopCountdown = invited ? startCountdown() : () => {};
  try {
    const answer = await call(invited ? '/bridge/invite' : '/turn', { ...chat, model: speakerName(speaker) }, signal);
    return answer.choices[0].message;
  } finally {
    stopCountdown();
    // Only to show the reply sooner: the next poll reads the feed again and reports its own failure.
    await readFeed().catch(() => {});
  }
}

function startCountdown() {
  const end = Date.now() + invitationSeconds * 1000;
  const tick = () => {
    const left = Math.max(0, Math.round((end - Date.now()) / 1000));
    $('timeLeft').textContent = `${Math.floor(left / 60)}:${String(left % 60).padStart(2, '0')}`;
  };
  const timer = setInterval(tick, 1000);
  tick();
  $('countdown').hidden = false;
  return () => {
    clearInterval(timer);
    $('countdown').hidden = true;
  };
}
