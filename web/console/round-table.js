// The dialogue in which two to six participants speak in turn for a number of rounds.
import { $, el, iconButton, t } from '/identity.js';
import { cut } from '/targeting.js';
import { isChosen, markChosen, offerModels } from './model-list.js';
import { speakerChoices, speakerName } from './turns.js';

const fewestSeats = 2;
const mostSeats = 6;
const rememberedReplies = 6;
const replyLimit = 1200;

const seats = () => [...$('participants').querySelectorAll('select')];

export function startRoundTable() {
  $('addParticipant').addEventListener('click', () => addSeat().focus());
  for (let seat = 0; seat < fewestSeats; seat++) addSeat();
}

function addSeat() {
  const seat = el('select', { onchange: () => markChosen(seat) });
  const remove = iconButton('close', 'remove', () => {
    item.remove();
    drawRoundTable();
    $('addParticipant').focus();
  });
  const item = el('li', {}, seat, remove);
  $('participants').append(item);
  drawRoundTable();
  return seat;
}

export function drawRoundTable() {
  const choices = speakerChoices();
  const all = seats();
  all.forEach((seat, index) => {
    seat.setAttribute('aria-label', `${t('partner')} ${index + 1}`);
    offerModels(seat, choices);
    // Until the user has a say, each seat gets another speaker.
    if (!isChosen(seat)) seat.selectedIndex = index % seat.length;
    seat.nextElementSibling.hidden = all.length <= fewestSeats;
  });
  $('addParticipant').disabled = all.length >= mostSeats;
}

/** The speaker of every turn, in order. */
export function speakingOrder() {
  const speakers = seats().map((seat) => seat.value);
  return {
    seats: speakers.length,
    turns: Array(Number($('rounds').value))
      .fill(speakers)
      .flat(),
  };
}

function instructionKey({ seats, turns }, turn) {
  if (seats === 2) return turn % 2 === 0 ? 'question' : 'answer';
  if (turn === 0) return 'begin';
  return turn === turns.length - 1 ? 'end' : 'discuss';
}

/** Runs the turns through `ask(speaker, prompt)`. A failed turn is passed over; gives the failures' messages. */
export async function roundTable(order, goal, ask, signal) {
  const replies = [];
  const failures = new Set();
  for (const [turn, speaker] of order.turns.entries()) {
    const name = speakerName(speaker);
    const instruction = t(instructionKey(order, turn)).replace('{speaker}', () => name);
    try {
      const reply = await ask(speaker, `${goal}\n${replies.slice(-rememberedReplies).join('\n')}\n${instruction}`);
      replies.push(`${name}: ${cut(reply, replyLimit)}`);
    } catch (error) {
      if (signal.aborted) throw error;
      failures.add(`${name} · ${error.message}`);
    }
  }
  return [...failures];
}
