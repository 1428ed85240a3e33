// A tiny HTTP server on 127.0.0.1 for pages under test. Pages are served over
// http rather than set as content: a page without an http origin cannot fetch
// from 127.0.0.1 at all.
import fs from 'node:fs';
import http from 'node:http';

const TYPES = { html: 'text/html; charset=utf-8', js: 'text/javascript', css: 'text/css', json: 'application/json' };

// routes: { "/index.html": { file: "/path" } | { body: "text", type: "text/html" } }.
// A file is read at each request, so the page served is always the one on disk.
export async function serveStatic(routes) {
  const requests = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1/');
    requests.push(url.pathname + url.search);
    const route = routes[url.pathname];
    if (!route) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      res.end('not found\n');
      return;
    }
    const body = route.file ? fs.readFileSync(route.file) : Buffer.from(route.body, 'utf8');
    const extension = (route.file || url.pathname).split('.').pop();
    res.writeHead(200, {
      'Content-Type': route.type || TYPES[extension] || 'application/octet-stream',
      'Cache-Control': 'no-store',
      'Content-Length': body.length,
    });
    res.end(body);
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  return {
    port,
    requests,
    url: (pathname) => `http://127.0.0.1:${port}${pathname}`,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}
