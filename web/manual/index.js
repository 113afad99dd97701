// The script of /manual, which is written into that page.
import { $, el, make } from '../identity/dom.js';
import { catalog, language, setLanguage, t, translatePage } from '../identity/language.js';

/** A guide text, in which `backticks` mark what is typed or shown literally. */
const prose = (entry) => entry[language()].split('`').map((part, index) => (index % 2 ? make('code', part) : part));

function chapter([title, lead, ...rest], index) {
  const example = rest.pop();
  const steps = [0, 2, 4].map((at) => el('li', {}, el('h3', {}, prose(rest[at])), el('p', {}, prose(rest[at + 1]))));
  return el(
    'section',
    { id: `chapter-${index + 1}`, class: 'chapter' },
    el('p', { class: 'number' }, number(index)),
    el('h2', {}, prose(title)),
    el('p', { class: 'lead' }, prose(lead)),
    el('ol', {}, steps),
    el('div', { class: 'example' }, make('h3', t('guideExample')), make('pre', example[language()])),
    el(
      'footer',
      {},
      make('span', `Tallowick · ${t('guideTitle')} · ${catalog.languages[language()]}`),
      make('span', `${index + 1} / ${catalog.guide.length}`),
    ),
  );
}

const number = (index) => String(index + 1).padStart(2, '0');

const contentsEntry = ([title], index) =>
  el('li', {}, el('a', { href: `#chapter-${index + 1}` }, make('span', number(index)), prose(title)));

setLanguage(new URLSearchParams(location.search).get('lang'));
translatePage();
document.title = `Tallowick · ${t('guideTitle')}`;

const other = language() === 'it' ? 'en' : 'it';
Object.assign($('otherLanguage'), { href: `?lang=${other}`, lang: other, textContent: catalog.languages[other] });
$('download').href = `/manual/Tallowick-${language()}.pdf`;
$('contents').append(...catalog.guide.map(contentsEntry));
$('chapters').append(...catalog.guide.map(chapter));
