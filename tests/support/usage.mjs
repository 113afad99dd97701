// What a running process uses, as Linux tells it.
import { readdirSync, readFileSync } from 'node:fs';

export const openDescriptors = (pid) => readdirSync(`/proc/${pid}/fd`).length;

export const residentMebibytes = (pid) => /VmRSS:\s*(\d+)/.exec(readFileSync(`/proc/${pid}/status`, 'utf8'))[1] / 1024;

export function processorSeconds(pid) {
  const [user, system] = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ').slice(11, 13);
  return (Number(user) + Number(system)) / 100;
}
