// The form that finds and joins the rooms of a directory without accounts.
import { $, say, sayFailure, setOptions, t, whileBusy } from '/identity.js';
import { joinLabels } from '/targeting.js';
import { showAccount } from './account.js';
import { call } from './api.js';
import { onChange, onStatus, readStatus, state } from './state.js';

let rooms = [];

const connection = () => ({
  host: $('host').value.trim(),
  port: Number($('port').value),
  room: Number($('room').value),
});

export function startDirectory() {
  $('findForm').addEventListener('input', () => {
    rooms = [];
    $('roomPassword').value = '';
    draw();
  });
  $('findForm').addEventListener('submit', (event) => submit(event, $('find'), find));
  $('joinForm').addEventListener('submit', (event) => submit(event, $('join'), join));
  $('room').addEventListener('change', draw);
  onChange(draw);
  onStatus(({ hub, room, managed }, first) => {
    if (!first) return;
    const colon = hub.lastIndexOf(':');
    $('host').value = hub.slice(0, colon);
    $('port').value = hub.slice(colon + 1);
    if (room && !managed) lookUp().catch(sayFailure);
  });
}

function submit(event, button, work) {
  event.preventDefault();
  say(t('working'));
  whileBusy(button, work).catch(sayFailure);
}

async function lookUp() {
  const asked = connection();
  const found = await call('/rooms', { ...asked, user: '', password: '' });
  // The list of an address that has been typed over since must not be offered for the new one.
  if (asked.host !== connection().host || asked.port !== connection().port) return;
  rooms = found;
  draw();
  if (rooms.some(({ id }) => id === state.status.room)) $('room').value = state.status.room;
  draw();
}

async function find() {
  await lookUp();
  say(t(rooms.length > 0 ? 'choose' : 'noRooms'));
}

async function join() {
  const credentials = { user: $('roomUser').value, password: $('roomPassword').value };
  $('roomPassword').value = '';
  await call('/join', { ...connection(), ...credentials });
  await readStatus();
  showAccount(false);
  say(t('done'));
}

function draw() {
  $('directory').hidden = Boolean(state.status.managed);
  $('joinForm').hidden = rooms.length === 0;
  setOptions(
    $('room'),
    rooms.map((room) => [joinLabels(room.name, t(room.protected ? 'locked' : 'open')), String(room.id)]),
  );
  const locked = rooms.some((room) => room.id === connection().room && room.protected);
  $('credentials').hidden = $('roomUser').disabled = $('roomPassword').disabled = !locked;
}
