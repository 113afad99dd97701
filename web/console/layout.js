// The frame around the views: the room in the header, the three tabs, and which pane a narrow window shows.
import { $, t } from '/identity.js';
import { changed, onChange, state } from './state.js';

const tabs = [...document.querySelectorAll('[role=tab]')];

export function showPane(name) {
  $('console').dataset.pane = name;
  $('configure').setAttribute('aria-expanded', name === 'settings');
}

export function startLayout() {
  $('configure').addEventListener('click', () =>
    showPane($('console').dataset.pane === 'settings' ? 'conversation' : 'settings'),
  );
  $('closeSettings').addEventListener('click', () => {
    showPane('conversation');
    $('configure').focus();
  });
  tabs.forEach((tab, index) => {
    tab.addEventListener('click', () => choose(tab));
    tab.addEventListener('keydown', ({ key }) => {
      const next = { ArrowLeft: index - 1, ArrowRight: (index + 1) % tabs.length, Home: 0, End: -1 }[key];
      if (next !== undefined) choose(tabs.at(next));
    });
  });
  onChange(draw);
}

function choose(tab) {
  state.tab = tab.dataset.tab;
  changed();
  tab.focus();
}

function draw() {
  const { room, roomName, online } = state.status;
  $('roomName').textContent = room ? roomName : t('local');
  $('offline').hidden = !room || online;
  $('roomState').dataset.state = !room ? 'local' : online ? 'online' : 'offline';

  for (const tab of tabs) {
    const selected = tab.dataset.tab === state.tab;
    tab.setAttribute('aria-selected', selected);
    tab.tabIndex = selected ? 0 : -1;
    if (selected) $(tab.getAttribute('aria-controls')).setAttribute('aria-labelledby', tab.id);
  }
  $('talk').hidden = $('clear').hidden = state.tab === 'tasks';
  $('tasks').hidden = state.tab !== 'tasks';
}
