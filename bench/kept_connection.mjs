// One kept-alive HTTP/1.1 connection that writes each request in one piece and reads the answer straight off the
// socket. Node's own client spends about 0.7 ms of its own on each request here, a third of the budget of a job.
import { once } from 'node:events';
import net from 'node:net';

const headEnd = '\r\n\r\n';

/** Opens the connection to the origin of `url`. Answers must carry a Content-Length, as the console's do. */
export async function keptConnection(url) {
  const { hostname, port } = new URL(url);
  const socket = net.connect({ host: hostname, port: Number(port), noDelay: true });
  await once(socket, 'connect');

  let received = Buffer.alloc(0);
  let [wake, lost] = [() => {}, null];
  socket.on('data', (data) => {
    received = Buffer.concat([received, data]);
    wake();
  });
  socket.on('close', () => {
    lost = new Error('the connection closed before the answer was whole');
    wake();
  });
  socket.on('error', () => {});

  /** The bytes of the first whole answer, taken off the input, or nothing while it is partial. */
  const takeAnswer = () => {
    const end = received.indexOf(headEnd);
    if (end < 0) return null;
    const head = received.subarray(0, end).toString('latin1');
    const length = /^content-length: *(\d+)$/im.exec(head);
    if (!length) throw new Error(`an answer without a Content-Length: ${head.split('\r\n')[0]}`);
    const bodyStart = end + headEnd.length;
    const bodyEnd = bodyStart + Number(length[1]);
    if (received.length < bodyEnd) return null;
    const answer = { status: Number(head.split(' ')[1]), body: received.toString('utf8', bodyStart, bodyEnd) };
    received = received.subarray(bodyEnd);
    return answer;
  };

  const post = async (path, headers, body) => {
    const fields = { ...headers, host: `${hostname}:${port}`, 'content-length': Buffer.byteLength(body) };
    const head = Object.entries(fields).map(([name, value]) => `${name}: ${value}\r\n`);
    socket.write(`POST ${path} HTTP/1.1\r\n${head.join('')}\r\n${body}`);
    for (;;) {
      const answer = takeAnswer();
      if (answer) return answer;
      if (lost) throw lost;
      await new Promise((resolve) => (wake = resolve));
    }
  };
  return { post, close: () => socket.destroy() };
}
