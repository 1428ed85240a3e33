#!/usr/bin/env node
// The reference backend with a small remote control for the Linux end-to-end
// run: its dashboard also reports what the shell gave the page (capability
// object, globals, location) and carries out commands the run queues, the
// way the page itself would (location.href = command, or a click).
//
//   node tests/gtk/e2e_backend.mjs PORT
// prints "e2e-backend: PORT CONTROL_PORT"; then
//   POST /__e2e/command  {"href": "..."} or {"click": "<css selector>"} or
//                        {"flood": {"hrefs": [...], "every": MS, "for": MS}}
//                        (each address set every MS milliseconds, each by a
//                        timer of its own, for the time given)
//   GET  /__e2e/reports  the reports received, oldest first
// on the control port.
import http from 'node:http';
import { DevBackend, LOOPBACK } from '../../tools/dev-backend/server.mjs';

const DRIVER = `
<script>
(function () {
  'use strict';
  function report(kind) {
    try {
      navigator.sendBeacon('/__e2e/report', JSON.stringify({
        kind: kind,
        href: location.href,
        caps: window.__ORVEX_NATIVE_CAPS__ || null,
        native: window.__ORVEX_NATIVE__,
        port: window.__ORVEX_PORT__,
        setup: window.__ORVEX_SETUP_AVAILABLE__
      }));
    } catch (e) {}
  }
  var previous = window.OrvexNative && window.OrvexNative.onDisplaysChanged;
  if (window.OrvexNative) {
    window.OrvexNative.onDisplaysChanged = function (state) {
      report('displays-changed');
      if (previous) previous(state);
    };
  }
  report('loaded');
  // One command per poll: two location changes within one task collapse into one.
  setInterval(function () {
    fetch('/__e2e/next').then(function (r) { return r.json(); }).then(function (command) {
      if (!command) return;
      if (command.href) window.location.href = command.href;
      if (command.click) document.querySelector(command.click).click();
      if (command.flood) {
        command.flood.hrefs.forEach(function (href) {
          var timer = setInterval(function () { window.location.href = href; }, command.flood.every);
          setTimeout(function () { clearInterval(timer); }, command.flood.for);
        });
      }
      report('did ' + JSON.stringify(command));
    }).catch(function () {});
  }, 200);
})();
</script>`;

class E2eBackend extends DevBackend {
  constructor(settings) {
    super(settings);
    this.queue = [];
    this.reports = [];
  }

  dashboard() {
    return super.dashboard().replace('</body>', `${DRIVER}</body>`);
  }

  async route(req, res, url) {
    if (url.pathname === '/__e2e/next') {
      res.writeHead(200, { 'content-type': 'application/json', 'cache-control': 'no-store' });
      return res.end(JSON.stringify(this.queue.shift() ?? null));
    }
    if (url.pathname === '/__e2e/report' && req.method === 'POST') {
      let body = '';
      for await (const chunk of req) body += chunk;
      try {
        this.reports.push({ at: Date.now(), ...JSON.parse(body) });
      } catch {
        // a report that is not JSON is not a report
      }
      res.writeHead(204);
      return res.end();
    }
    return super.route(req, res, url);
  }
}

const port = Number(process.argv[2] ?? 3030);
const backend = new E2eBackend({ mode: 'up' });
await backend.start(port);

const control = http.createServer(async (req, res) => {
  if (req.url === '/__e2e/command' && req.method === 'POST') {
    let body = '';
    for await (const chunk of req) body += chunk;
    backend.queue.push(JSON.parse(body));
    res.writeHead(204);
    return res.end();
  }
  if (req.url === '/__e2e/reports') {
    res.writeHead(200, { 'content-type': 'application/json' });
    return res.end(JSON.stringify(backend.reports));
  }
  if (req.url === '/__e2e/requests') {
    res.writeHead(200, { 'content-type': 'application/json' });
    return res.end(JSON.stringify(backend.requests));
  }
  res.writeHead(404);
  res.end();
});
control.listen(0, LOOPBACK, () => {
  process.stdout.write(`e2e-backend: ${backend.port} ${control.address().port}\n`);
});
const stop = async () => {
  await backend.close();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
