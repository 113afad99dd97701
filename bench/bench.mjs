// Prints each figure beside its peer's from the same run. A missed target is shown, and is no failure.
import { measureBroker, measureDeepFilters, measureRoomList } from './servers.mjs';
import { measureJobs, measureManyJobs, measureSignedInJobs } from './jobs.mjs';
import { within } from './support.mjs';

const line = (cells) => console.log(`| ${cells.join(' | ')} |`);

line(['measure', 'Tallowick', 'peer', 'ratio', 'target', 'met']);
line(Array(6).fill('---'));
for (const measure of [
  measureJobs,
  measureSignedInJobs,
  measureBroker,
  measureDeepFilters,
  measureRoomList,
  measureManyJobs,
]) {
  (await within(measure)).forEach(line);
}
