// What threads have run and how long they have waited for a core, as Linux counts them for each thread. On a busy
// machine every process waits for a core, so a bound on how long the hub keeps a client waiting applies to what is
// left once the waits of the threads that the wait passed through are taken out. Where the kernel does not count
// them, no wait is taken out.
import { readdirSync, readFileSync } from 'node:fs';

/** A thread of process `pid`. The main thread of a process has the process's own id. */
export const threadOf = (pid, tid = pid) => ({ pid, tid });

/** What a thread has run and waited for a core so far, in ms; nothing for a thread that is gone. */
export function threadTimes({ pid, tid }) {
  try {
    const [ran, waited] = readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ').map(Number);
    return { ran: ran / 1e6, waited: waited / 1e6 };
  } catch {
    return { ran: 0, waited: 0 };
  }
}

const waitedBy = (threads) => threads.reduce((sum, thread) => sum + threadTimes(thread).waited, 0);

/**
 * Starts timing a wait that passes through `threads`. The function that it gives says how long the wait has taken so
 * far and how much of that those threads spent waiting for a core, in ms.
 */
export function stopwatch(threads) {
  const waitedBefore = waitedBy(threads);
  const started = process.hrtime.bigint();
  return () => {
    const took = Number(process.hrtime.bigint() - started) / 1e6;
    return { took, waited: waitedBy(threads) - waitedBefore };
  };
}

/** What a wait took less what its threads spent waiting for a core, which is what a bound applies to. */
export const ownDelay = ({ took, waited }) => took - waited;

/** "83.0 ms, of which 1.2 ms waiting for a core". */
export const described = ({ took, waited }) =>
  `${took.toFixed(1)} ms, of which ${waited.toFixed(1)} ms waiting for a core`;

/** Round trips that find the thread that serves them. */
const probes = 20;

/**
 * The thread of process `pid` that serves `roundTrip`: the one whose processor time grows in the most of 20 of them,
 * and the most in all, since other threads of the process may happen to run in a few. Nothing if the kernel does not
 * say, and then no wait is taken out.
 */
export async function servingThread(pid, roundTrip) {
  let tids;
  try {
    tids = readdirSync(`/proc/${pid}/task`);
  } catch {
    return undefined;
  }
  const threads = tids.map((tid) => ({ ...threadOf(pid, tid), grew: 0, ran: 0 }));
  for (let round = 0; round < probes; ++round) {
    const before = threads.map((thread) => threadTimes(thread).ran);
    await roundTrip();
    threads.forEach((thread, index) => {
      const ran = threadTimes(thread).ran - before[index];
      thread.grew += ran > 0 ? 1 : 0;
      thread.ran += ran;
    });
  }
  const [busiest] = threads.sort((one, other) => other.grew - one.grew || other.ran - one.ran);
  return busiest.grew > 0 ? threadOf(pid, busiest.tid) : undefined;
}
