// Served as /identity.js: language, status line, account panel and the small tools that every page builds with.
import { startHeader } from './header.js';

export { createIdentity } from './account.js';
export { $, avatar, el, make, option, redraw, setOptions, whileBusy } from './dom.js';
export { button, field, iconButton, usernameField } from './forms.js';
export { onLanguage } from './header.js';
export { catalog, failure, language, phrase, setLanguage, t, translatePage } from './language.js';
export { pagedList } from './paged-list.js';
export { say, sayFailure, unsayFailure } from './status.js';

startHeader();
