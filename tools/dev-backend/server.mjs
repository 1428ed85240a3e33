// A small reference backend for trying the shell and for page tests: the
// dashboard at "/", the endpoints the shell and its injected scripts call, and
// behaviour that can be switched while it runs (down, up, answer once, never
// answer, a reported version, a failing prepare step).
import http from 'node:http';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

export const LOOPBACK = '127.0.0.1';
export const DEFAULT_PORT = 3030;
export const MODES = ['up', 'down', 'once', 'hang'];
export const PREPARE_OUTCOMES = ['ok', 'fail', 'fail-bare', 'invalid'];

const pagesDir = new URL('./pages/', import.meta.url);
const dashboardTemplate = readFileSync(fileURLToPath(new URL('dashboard.html', pagesDir)), 'utf8');
const spotlightPage = readFileSync(fileURLToPath(new URL('spotlight.html', pagesDir)), 'utf8');

const DEFAULT_SETTINGS = Object.freeze({
  mode: 'up',
  version: '4.11.13',
  selfUpdateSupported: true,
  prepare: 'ok',
  prepareError: 'not enough disk space',
  applyVersion: '4.11.13',
  applyDelayMs: 0,
  nativeOrchestrate: false,
});

// The same rule the shell applies to ORVEX_PORT: decimal digits with an optional
// leading "+", fitting 16 bits.
export function parsePort(text) {
  if (typeof text !== 'string' || !/^\+?[0-9]+$/.test(text)) return null;
  const value = Number(text.replace(/^\+/, ''));
  return value <= 65535 ? value : null;
}

function check(condition, message) {
  if (!condition) throw new TypeError(message);
}

// Checks a partial settings object; returns a copy holding only known keys.
export function validateSettings(patch) {
  check(patch !== null && typeof patch === 'object' && !Array.isArray(patch), 'settings must be an object');
  const known = new Set(Object.keys(DEFAULT_SETTINGS));
  const clean = {};
  for (const [key, value] of Object.entries(patch)) {
    check(known.has(key), `unknown setting "${key}"`);
    clean[key] = value;
  }
  if ('mode' in clean) check(MODES.includes(clean.mode), `mode must be one of ${MODES.join(', ')}`);
  if ('prepare' in clean) {
    check(PREPARE_OUTCOMES.includes(clean.prepare), `prepare must be one of ${PREPARE_OUTCOMES.join(', ')}`);
  }
  for (const key of ['version', 'applyVersion', 'prepareError']) {
    if (key in clean) check(typeof clean[key] === 'string', `${key} must be a string`);
  }
  for (const key of ['selfUpdateSupported', 'nativeOrchestrate']) {
    if (key in clean) check(typeof clean[key] === 'boolean', `${key} must be true or false`);
  }
  if ('applyDelayMs' in clean) {
    check(Number.isInteger(clean.applyDelayMs) && clean.applyDelayMs >= 0, 'applyDelayMs must be a whole number >= 0');
  }
  return clean;
}

function escapeScriptJson(value) {
  return JSON.stringify(value).replace(/</g, '\\u003c');
}

function send(res, status, type, body, extraHeaders = {}) {
  res.writeHead(status, {
    'Content-Type': type,
    'Cache-Control': 'no-store',
    'Content-Length': Buffer.byteLength(body),
    ...extraHeaders,
  });
  res.end(body);
}

function sendJson(res, status, value, extraHeaders) {
  send(res, status, 'application/json', JSON.stringify(value), extraHeaders);
}

function readBody(req, limit = 64 * 1024) {
  return new Promise((resolve, reject) => {
    let size = 0;
    const chunks = [];
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new Error('body too large'));
        req.destroy();
        return;
      }
      chunks.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
    req.on('error', reject);
  });
}

function listen(server, port, host) {
  return new Promise((resolve, reject) => {
    const onError = (error) => reject(error);
    server.once('error', onError);
    server.listen(port, host, () => {
      server.off('error', onError);
      resolve(server.address().port);
    });
  });
}

function closeServer(server) {
  return new Promise((resolve) => {
    if (!server.listening) {
      resolve();
      return;
    }
    server.close(() => resolve());
    server.closeAllConnections();
  });
}

export class DevBackend {
  constructor(settings) {
    this.settings = { ...DEFAULT_SETTINGS, ...validateSettings(settings) };
    this.port = 0;
    this.requests = [];
    this.server = null;
    this.hung = new Set();
    this.applyTimer = null;
    // Mode changes are applied one after the other, in the order they were asked for.
    this.pending = Promise.resolve();
  }

  async start(port) {
    // The port is taken even when starting "down", so that it is known and stays
    // the same when the backend comes up later.
    this.server = this.makeServer();
    this.port = await listen(this.server, port, LOOPBACK);
    if (this.settings.mode === 'down') await closeServer(this.server);
    return this;
  }

  get url() {
    return `http://${LOOPBACK}:${this.port}/`;
  }

  state() {
    return { port: this.port, listening: Boolean(this.server && this.server.listening), ...this.settings };
  }

  // Applies a partial settings object; resolves once the listener matches the mode.
  async set(patch) {
    const clean = validateSettings(patch);
    const step = this.pending.then(() => this.apply(clean));
    this.pending = step.catch(() => {});
    return step;
  }

  async apply(clean) {
    Object.assign(this.settings, clean);
    if (!('mode' in clean)) return this.state();
    if (clean.mode !== 'hang') this.releaseHung();
    if (clean.mode === 'down') {
      await closeServer(this.server);
    } else if (!this.server.listening) {
      this.server = this.makeServer();
      await listen(this.server, this.port, LOOPBACK);
    }
    return this.state();
  }

  clearRequests() {
    this.requests.length = 0;
  }

  async close() {
    clearTimeout(this.applyTimer);
    await this.pending;
    this.releaseHung();
    await closeServer(this.server);
  }

  releaseHung() {
    for (const res of this.hung) res.socket?.destroy();
    this.hung.clear();
  }

  makeServer() {
    const server = http.createServer((req, res) => {
      this.handle(req, res).catch((error) => {
        if (!res.headersSent) send(res, 500, 'text/plain; charset=utf-8', `${error.message}\n`);
        else res.destroy();
      });
    });
    server.keepAliveTimeout = 2000;
    return server;
  }

  async handle(req, res) {
    const url = new URL(req.url, this.url);
    this.requests.push({ method: req.method, path: url.pathname + url.search, at: Date.now() });
    const mode = this.settings.mode;
    if (mode === 'hang') {
      // Accept and never answer, until the mode changes or the backend closes.
      this.hung.add(res);
      res.on('close', () => this.hung.delete(res));
      return;
    }
    if (mode === 'once') {
      // A dying backend answers one last time, then drops the port.
      res.setHeader('Connection', 'close');
      res.on('finish', () => {
        if (this.settings.mode === 'once') this.set({ mode: 'down' }).catch(() => {});
      });
    }
    await this.route(req, res, url);
  }

  async route(req, res, url) {
    const s = this.settings;
    switch (url.pathname) {
      case '/':
        if (req.method !== 'GET' && req.method !== 'HEAD') return send(res, 405, 'text/plain', 'GET only\n');
        return send(res, 200, 'text/html; charset=utf-8', this.dashboard());
      case '/ping':
        return send(res, 200, 'text/plain; charset=utf-8', 'pong\n');
      case '/version':
        return sendJson(res, 200, { version: s.version });
      case '/update/self-status':
        return sendJson(res, 200, { supported: s.selfUpdateSupported });
      case '/update/prepare':
        if (req.method !== 'POST') return send(res, 405, 'text/plain', 'POST only\n');
        await readBody(req);
        return this.prepare(res);
      case '/update/apply':
        if (req.method !== 'POST') return send(res, 405, 'text/plain', 'POST only\n');
        await readBody(req);
        this.scheduleApply();
        return sendJson(res, 200, { ok: true });
      case '/spotlight':
        return send(res, 200, 'text/html; charset=utf-8', spotlightPage);
      default:
        return send(res, 404, 'text/plain; charset=utf-8', 'not found\n');
    }
  }

  prepare(res) {
    const s = this.settings;
    switch (s.prepare) {
      case 'ok':
        return sendJson(res, 200, { ok: true });
      case 'fail':
        return sendJson(res, 200, { ok: false, error: s.prepareError });
      case 'fail-bare':
        return sendJson(res, 200, { ok: false });
      default:
        return send(res, 200, 'text/html; charset=utf-8', '<p>this is not JSON</p>\n');
    }
  }

  // After "apply" the backend restarts into the new dashboard: "/version" then
  // reports the new version.
  scheduleApply() {
    clearTimeout(this.applyTimer);
    const become = () => {
      this.settings.version = this.settings.applyVersion;
    };
    if (this.settings.applyDelayMs === 0) become();
    else this.applyTimer = setTimeout(become, this.settings.applyDelayMs);
  }

  dashboard() {
    const settings = { nativeOrchestrate: this.settings.nativeOrchestrate, version: this.settings.version };
    return dashboardTemplate.replace('/*DEV_BACKEND_SETTINGS*/', `window.__DEV_BACKEND__ = ${escapeScriptJson(settings)};`);
  }
}

// The control server: GET /__control reads the state and the requests seen,
// POST /__control with a JSON object changes settings, DELETE /__control/requests
// forgets the requests seen. It lives on its own port so that it stays reachable
// while the backend itself is down.
export function startControlServer(backend, port) {
  const server = http.createServer(async (req, res) => {
    try {
      const url = new URL(req.url, `http://${LOOPBACK}/`);
      if (url.pathname === '/__control' && req.method === 'GET') {
        return sendJson(res, 200, { ...backend.state(), requests: backend.requests });
      }
      if (url.pathname === '/__control' && req.method === 'POST') {
        let patch;
        try {
          patch = JSON.parse(await readBody(req));
          validateSettings(patch);
        } catch (error) {
          return sendJson(res, 400, { error: error.message });
        }
        return sendJson(res, 200, await backend.set(patch));
      }
      if (url.pathname === '/__control/requests' && req.method === 'DELETE') {
        backend.clearRequests();
        return sendJson(res, 200, { ok: true });
      }
      return sendJson(res, 404, { error: 'not found' });
    } catch (error) {
      if (!res.headersSent) sendJson(res, 500, { error: error.message });
    }
  });
  return listen(server, port, LOOPBACK).then((boundPort) => ({
    port: boundPort,
    url: `http://${LOOPBACK}:${boundPort}/__control`,
    close: () => closeServer(server),
  }));
}

export async function startDevBackend({ port = DEFAULT_PORT, ...settings } = {}) {
  const backend = new DevBackend(settings);
  return backend.start(port);
}
