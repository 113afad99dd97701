import { avatar, el, make, phrase } from '/identity.js';

// A reader this close to the end is following the conversation; anyone further up is left in peace.
const followDistance = 45;

/**
 * A message is `{author, text, mine, failed}`. `speaker` picks the avatar when the author is a longer label, and
 * `authorKey` and `textKey` stand for texts from the catalogue.
 */
function article({ author, authorKey, speaker = author, text, textKey, mine, failed }) {
  return el(
    'article',
    { class: (mine && 'mine') || (failed && 'failed') },
    !mine && avatar(speaker),
    authorKey ? phrase('b', authorKey) : make('b', author),
    textKey ? phrase('pre', textKey) : make('pre', text),
  );
}

function waitingArticle({ author, speaker = author }) {
  return el('article', { class: 'pending' }, avatar(speaker), make('b', author), phrase('p', 'waiting'));
}

/** The messages in a scrolling element, followed by the speakers whose turn is running. */
export function messageLog(log, { alwaysFollow = false } = {}) {
  let waiting = [];
  let waitingFor = '[]';

  const toEnd = () => (log.scrollTop = log.scrollHeight);
  const atEnd = () => log.scrollHeight - log.scrollTop - log.clientHeight < followDistance;

  function following(change) {
    const follow = alwaysFollow || atEnd();
    change();
    if (follow) toEnd();
  }

  // A panel that opens above the log, or a tab that comes back, must not push the latest message out of view.
  let wasAtEnd = true;
  log.addEventListener('scroll', () => log.clientHeight > 0 && (wasAtEnd = atEnd()));
  new ResizeObserver(() => wasAtEnd && toEnd()).observe(log);

  return {
    toEnd,

    add(message) {
      const node = article(message);
      following(() => log.insertBefore(node, waiting[0] ?? null));
      return node;
    },

    /** Puts older messages in front, leaving the reader's place where it is. */
    prepend(messages) {
      const fromEnd = log.scrollHeight - log.scrollTop;
      log.prepend(...messages.map(article));
      log.scrollTop = log.scrollHeight - fromEnd;
    },

    setWaiting(speakers) {
      if (JSON.stringify(speakers) === waitingFor) return;
      waitingFor = JSON.stringify(speakers);
      following(() => {
        for (const node of waiting) node.remove();
        waiting = speakers.map(waitingArticle);
        log.append(...waiting);
      });
    },

    clear() {
      log.replaceChildren(...waiting);
    },
  };
}
