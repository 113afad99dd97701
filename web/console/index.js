// Served as /console.js.
import { onLanguage } from '/identity.js';
import { startAccount } from './account.js';
import { startAgents } from './agents.js';
import { startConversation } from './conversation.js';
import { startDirectory } from './directory.js';
import { readFeed, startFeed } from './feed.js';
import { startLaunch } from './launch.js';
import { startLayout } from './layout.js';
import { poll } from './polling.js';
import { changed, readStatus } from './state.js';
import { startTasks } from './tasks.js';

startLayout();
startAccount();
startDirectory();
startAgents();
startLaunch();
startFeed();
startConversation();
startTasks();
onLanguage(changed);
changed();

poll(readStatus, 4000);
poll(readFeed, 800);
