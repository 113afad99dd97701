// Served as /portal.js.
import { $, language, onLanguage, t } from '/identity.js';
import { accountAction, startAccount } from './account.js';
import { startChat } from './chat.js';
import { readHistory, startHistory } from './history.js';
import { refresh, startWorkers } from './workers.js';

function translateLinks() {
  $('showOverview').href = `/presentation?lang=${language()}`;
  $('overviewPDF').href = `/presentation/Tallowick-overview-${language()}.pdf`;
  document.title = `Tallowick · ${t('portalTitle')}`;
}

const whileVisible = (read, pause) => setInterval(() => document.hidden || read(), pause);

startAccount();
startWorkers();
startHistory();
startChat();
onLanguage(translateLinks);
translateLinks();

await accountAction(null, { action: 'info' });
whileVisible(refresh, 10_000);
whileVisible(readHistory, 2500);
