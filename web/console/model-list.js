// The lists from which a model or a speaker is chosen.
import { setOptions, t } from '/identity.js';
import { joinLabels } from '/targeting.js';

/** From now on the list's selection is the user's, and no longer just its first entry. */
export const markChosen = (select) => (select.dataset.chosen = '');

export const isChosen = (select) => 'chosen' in select.dataset;

/** A chosen model that has left stays selected: it may come back, and its prompts must not go to someone else. */
export function offerModels(select, choices) {
  const chosen = isChosen(select) && select.value;
  const gone = chosen && !choices.some(([, value]) => value === chosen);
  const offered = gone ? [...choices, [joinLabels(chosen, t('offline')), chosen]] : choices;
  setOptions(select, offered.length > 0 ? offered : [[t('missing'), '']]);
}
