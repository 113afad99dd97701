// Hosts for tests: network namespaces on one bridge, with no way out. They vanish with the processes that hold them.
import assert from 'node:assert/strict';

import { run, start } from './program.mjs';

// Anyone but root gets the right to make networks inside a user namespace.
const isRoot = process.getuid() === 0;

/** Gives the holder's `pid`, the command `through` which a program enters the namespace, and `sh`. */
async function holdNamespace(t, unshare) {
  const holder = start(t, ['-c', 'echo ready; exec sleep infinity'], { program: 'sh', through: unshare });
  await holder.output(/ready/);
  const through = ['nsenter', `--target=${holder.pid}`, '--net'];
  if (!isRoot) through.push('--user', '--preserve-credentials');
  const sh = async (script) => {
    const env = { PATH: `${process.env.PATH}:/usr/sbin` };
    const { status, stdout, stderr } = await run(['-ec', script], { program: 'sh', through, env });
    assert.equal(status, 0, `${script}: ${stderr}`);
    return stdout;
  };
  return { pid: holder.pid, through, sh };
}

/** Gives `count` hosts, 10.9.0.1 and up, each with its `ip`, `through`, `sh`, `cut()` and `restore()`. */
export async function makeHosts(t, count) {
  const lan = await holdNamespace(t, ['unshare', '--net', ...(isRoot ? [] : ['--map-root-user'])]);
  await lan.sh('ip link add name lan type bridge; ip link set lan up');

  const hosts = [];
  for (let number = 1; number <= count; ++number) {
    const host = await holdNamespace(t, [...lan.through, 'unshare', '--net']);
    const [ip, port] = [`10.9.0.${number}`, `port${number}`];
    // Off the bridge its packets vanish, and neither end is told.
    const cut = () => lan.sh(`ip link set ${port} nomaster`);
    const restore = () => lan.sh(`ip link set ${port} master lan up`);

    await lan.sh(`ip link add name ${port} type veth peer name eth0 netns ${host.pid}`);
    await restore();
    await host.sh(`ip address add ${ip}/24 dev eth0; ip link set eth0 up; ip link set lo up`);
    hosts.push({ ...host, ip, cut, restore });
  }
  return hosts;
}
