'use strict';
// Loopback HTTPS server for the updater tests: node server.cjs <root> <cert> <key> [port]
// Listens on 127.0.0.1 on the port given, else a free one, and prints "port <n>". Ends when its
// standard input closes. Every request is appended to <root>/requests.log.
//   /files/<name>[?chunked=1]   the file <root>/files/<name>; chunked: no length
//   /files/<name>?piece=<n>     the file with its length, in <n>-byte pieces 20 ms apart
//   /status/<code>              an empty answer with that status
//   /redirect?to=<url>          302 to the address
//   /endless                    200 without a length, sending until the client leaves
//   /stall                      never answers
//   /trickle/<n>/<ms>           200 without a length, <n> bytes every <ms> ms
//                               until the client leaves
//   /barrier/<n>/<name>         holds requests until n of them wait, then serves
//                               the file to all; 503 after 10 s
const fs = require('fs');
const https = require('https');
const path = require('path');

const [root, certFile, keyFile, portText] = process.argv.slice(2);
const waiting = new Map();

function serveFile(res, name, chunked, pieceSize) {
  const file = path.join(root, 'files', path.basename(name));
  let body;
  try {
    body = fs.readFileSync(file);
  } catch (e) {
    res.writeHead(404, { 'Content-Length': 0 });
    res.end();
    return;
  }
  if (pieceSize > 0) {
    res.writeHead(200, { 'Content-Length': body.length, 'Content-Type': 'application/octet-stream' });
    let sent = 0;
    const timer = setInterval(() => {
      res.write(body.subarray(sent, sent + pieceSize));
      sent += pieceSize;
      if (sent >= body.length) {
        clearInterval(timer);
        res.end();
      }
    }, 20);
    res.on('close', () => clearInterval(timer));
    return;
  }
  if (!chunked) {
    res.writeHead(200, { 'Content-Length': body.length, 'Content-Type': 'application/octet-stream' });
    res.end(body);
    return;
  }
  res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
  const piece = 700000;
  let at = 0;
  const next = () => {
    while (at < body.length) {
      const slice = body.subarray(at, at + piece);
      at += piece;
      if (!res.write(slice)) {
        res.once('drain', next);
        return;
      }
    }
    res.end();
  };
  next();
}

const server = https.createServer(
  { cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) },
  (req, res) => {
    const url = new URL(req.url, 'https://127.0.0.1');
    fs.appendFileSync(
      path.join(root, 'requests.log'),
      JSON.stringify({ path: url.pathname, headers: req.headers }) + '\n');
    const parts = url.pathname.split('/').filter(Boolean).map(decodeURIComponent);
    switch (parts[0]) {
      case 'files':
        serveFile(res, parts[1] || '', url.searchParams.get('chunked') === '1',
                  Number(url.searchParams.get('piece') || 0));
        return;
      case 'status': {
        const code = Number(parts[1]);
        res.writeHead(code, code === 204 ? {} : { 'Content-Length': 0 });
        res.end();
        return;
      }
      case 'redirect':
        res.writeHead(302, { Location: url.searchParams.get('to'), 'Content-Length': 0 });
        res.end();
        return;
      case 'endless': {
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        const block = Buffer.alloc(64 * 1024, 0x4d);
        let open = true;
        res.on('close', () => { open = false; });
        const pump = () => {
          while (open && res.write(block)) {}
          if (open) res.once('drain', pump);
        };
        pump();
        return;
      }
      case 'stall':
        return;
      case 'trickle': {
        const size = Number(parts[1]);
        const every = Number(parts[2]);
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        const piece = Buffer.alloc(size, 0x4d);
        const timer = setInterval(() => res.write(piece), every);
        res.on('close', () => clearInterval(timer));
        return;
      }
      case 'barrier': {
        const count = Number(parts[1]);
        const key = parts.slice(1).join('/');
        const queue = waiting.get(key) || [];
        waiting.set(key, queue);
        const timer = setTimeout(() => {
          queue.splice(queue.indexOf(entry), 1);
          res.writeHead(503, { 'Content-Length': 0 });
          res.end();
        }, 10000);
        const entry = { res, timer };
        queue.push(entry);
        if (queue.length >= count) {
          for (const held of queue.splice(0)) {
            clearTimeout(held.timer);
            serveFile(held.res, parts[2] || '', false, 0);
          }
        }
        return;
      }
      default:
        res.writeHead(404, { 'Content-Length': 0 });
        res.end();
    }
  });

server.listen(Number(portText || 0), '127.0.0.1', () => {
  process.stdout.write(`port ${server.address().port}\n`);
});
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
