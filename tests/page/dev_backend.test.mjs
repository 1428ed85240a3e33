// The reference backend on its own: endpoints, switchable behaviour, the control
// port and the command line. Everything on 127.0.0.1.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';
import { describe, test } from 'node:test';

import { SOURCE_ROOT, startControlServer, startDevBackend } from './support/index.mjs';
import { parsePort, validateSettings } from '../../tools/dev-backend/server.mjs';

const MAIN = path.join(SOURCE_ROOT, 'tools', 'dev-backend', 'main.mjs');

// One HTTP exchange; resolves with { status, type, body } or rejects with the
// connection error (ECONNREFUSED for a closed port).
function request(port, pathname, { method = 'GET', body, agent = false, timeoutMs } = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({ host: '127.0.0.1', port, path: pathname, method, agent }, (res) => {
      const chunks = [];
      res.on('data', (chunk) => chunks.push(chunk));
      res.on('end', () =>
        resolve({ status: res.statusCode, type: res.headers['content-type'], body: Buffer.concat(chunks).toString() }),
      );
      res.on('error', reject);
    });
    req.on('error', reject);
    if (timeoutMs) req.setTimeout(timeoutMs, () => req.destroy(Object.assign(new Error('timed out'), { code: 'TIMEOUT' })));
    req.end(body);
  });
}

async function json(port, pathname, options) {
  const reply = await request(port, pathname, options);
  return { ...reply, value: JSON.parse(reply.body) };
}

async function backendFor(t, settings = {}) {
  const backend = await startDevBackend({ port: 0, ...settings });
  t.after(() => backend.close());
  return backend;
}

describe('endpoints', () => {
  test('answer as the shell and its scripts expect', async (t) => {
    const backend = await backendFor(t, { version: '4.10.2', applyVersion: '4.11.13' });
    const { port } = backend;
    assert.equal(backend.server.address().address, '127.0.0.1', 'bound to the loopback address only');

    assert.deepEqual(await request(port, '/ping'), { status: 200, type: 'text/plain; charset=utf-8', body: 'pong\n' });
    assert.equal((await request(port, '/ping', { method: 'POST' })).status, 200, 'any answer to /ping');
    assert.deepEqual((await json(port, '/version')).value, { version: '4.10.2' });
    assert.deepEqual((await json(port, '/update/self-status')).value, { supported: true });
    assert.deepEqual((await json(port, '/update/prepare', { method: 'POST', body: '{}' })).value, { ok: true });
    assert.deepEqual((await json(port, '/version')).value, { version: '4.10.2' }, 'prepare changes nothing');
    assert.deepEqual((await json(port, '/update/apply', { method: 'POST' })).value, { ok: true });
    assert.deepEqual((await json(port, '/version')).value, { version: '4.11.13' }, 'the new version after apply');

    const methodCases = [
      ['/update/prepare', 'GET', 405],
      ['/update/apply', 'GET', 405],
      ['/', 'POST', 405],
      ['/nothing-here', 'GET', 404],
    ];
    for (const [pathname, method, status] of methodCases) {
      assert.equal((await request(port, pathname, { method })).status, status, `${method} ${pathname}`);
    }

    const dashboard = await request(port, '/');
    assert.equal(dashboard.type, 'text/html; charset=utf-8');
    assert.match(dashboard.body, /window\.__DEV_BACKEND__ = \{"nativeOrchestrate":false,"version":"4\.11\.13"\};/);
    const spotlight = await request(port, '/spotlight?frameless=1');
    assert.equal(spotlight.status, 200);
    assert.match(spotlight.body, /class="spotlight"/);

    assert.deepEqual(
      backend.requests.slice(0, 3).map(({ method, path: p }) => `${method} ${p}`),
      ['GET /ping', 'POST /ping', 'GET /version'],
    );
    assert.equal(backend.requests.at(-1).path, '/spotlight?frameless=1');
  });

  test('apply shows the new version only after the delay it was given', async (t) => {
    const backend = await backendFor(t, { version: '1.0.0', applyVersion: '2.0.0', applyDelayMs: 1500 });
    const appliedAt = Date.now();
    await request(backend.port, '/update/apply', { method: 'POST' });
    assert.deepEqual((await json(backend.port, '/version')).value, { version: '1.0.0' });
    let version;
    do {
      await new Promise((resolve) => setTimeout(resolve, 50));
      version = (await json(backend.port, '/version')).value.version;
    } while (version === '1.0.0' && Date.now() - appliedAt < 20000);
    assert.equal(version, '2.0.0');
    assert.ok(Date.now() - appliedAt >= 1500, 'not before the delay');
  });

  const prepareCases = [
    { prepare: 'ok', expected: { ok: true } },
    { prepare: 'fail', prepareError: 'disk full', expected: { ok: false, error: 'disk full' } },
    { prepare: 'fail-bare', expected: { ok: false } },
    { prepare: 'invalid', expected: 'not JSON' },
  ];
  for (const { prepare, prepareError, expected } of prepareCases) {
    test(`prepare answers "${prepare}" as set`, async (t) => {
      const settings = prepareError ? { prepare, prepareError } : { prepare };
      const backend = await backendFor(t, settings);
      const reply = await request(backend.port, '/update/prepare', { method: 'POST' });
      assert.equal(reply.status, 200);
      if (expected === 'not JSON') assert.throws(() => JSON.parse(reply.body));
      else assert.deepEqual(JSON.parse(reply.body), expected);
    });
  }

  test('self-status and the dashboard follow their settings', async (t) => {
    const backend = await backendFor(t, { selfUpdateSupported: false, nativeOrchestrate: true });
    assert.deepEqual((await json(backend.port, '/update/self-status')).value, { supported: false });
    assert.match((await request(backend.port, '/')).body, /"nativeOrchestrate":true/);
    await backend.set({ selfUpdateSupported: true, nativeOrchestrate: false });
    assert.deepEqual((await json(backend.port, '/update/self-status')).value, { supported: true });
    assert.match((await request(backend.port, '/')).body, /"nativeOrchestrate":false/);
  });
});

// The port closes once the answer has left; the client may read it a moment before.
async function closedAfterAnswer(backend) {
  while (backend.state().listening) await new Promise((resolve) => setTimeout(resolve, 5));
}

describe('modes', () => {
  test('down refuses connections, kept-alive ones included, and up answers again on the same port', async (t) => {
    const backend = await backendFor(t);
    const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
    t.after(() => agent.destroy());
    assert.equal((await request(backend.port, '/ping', { agent })).status, 200);
    const port = backend.port;

    const state = await backend.set({ mode: 'down' });
    assert.equal(state.listening, false);
    // A kept-alive socket is closed by the backend: the client sees it refused or reset.
    await assert.rejects(request(port, '/ping', { agent }), (error) => ['ECONNREFUSED', 'ECONNRESET'].includes(error.code));
    await assert.rejects(request(port, '/ping'), { code: 'ECONNREFUSED' });

    await backend.set({ mode: 'up' });
    assert.equal(backend.port, port);
    assert.equal((await request(port, '/ping')).status, 200);
  });

  test('starting down still takes a port, and refuses until brought up', async (t) => {
    const backend = await backendFor(t, { mode: 'down' });
    assert.ok(backend.port > 0);
    await assert.rejects(request(backend.port, '/ping'), { code: 'ECONNREFUSED' });
    await backend.set({ mode: 'up' });
    assert.equal((await request(backend.port, '/ping')).status, 200);
  });

  test('once answers one request, whatever its path, and then refuses', async (t) => {
    const backend = await backendFor(t, { mode: 'once' });
    assert.deepEqual((await json(backend.port, '/version')).value, { version: '4.11.13' });
    await closedAfterAnswer(backend);
    await assert.rejects(request(backend.port, '/ping'), { code: 'ECONNREFUSED' });
    assert.equal(backend.state().mode, 'down');
    await backend.set({ mode: 'once' });
    assert.equal((await request(backend.port, '/ping')).status, 200);
    await closedAfterAnswer(backend);
    await assert.rejects(request(backend.port, '/ping'), { code: 'ECONNREFUSED' });
  });

  test('hang accepts and never answers; leaving it drops the waiting requests', async (t) => {
    const backend = await backendFor(t, { mode: 'hang' });
    const socket = net.connect(backend.port, '127.0.0.1');
    t.after(() => socket.destroy());
    await new Promise((resolve, reject) => {
      socket.once('connect', resolve);
      socket.once('error', reject);
    });
    let received = '';
    socket.on('data', (chunk) => {
      received += chunk;
    });
    const closed = new Promise((resolve) => socket.once('close', resolve));
    socket.write('GET /ping HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n');
    // The request has arrived once the backend has written it down.
    while (backend.requests.length === 0) await new Promise((resolve) => setTimeout(resolve, 5));
    await new Promise((resolve) => setTimeout(resolve, 200));
    assert.equal(received, '', 'no answer while hanging');
    assert.equal(backend.hung.size, 1);

    await backend.set({ mode: 'up' });
    await closed;
    assert.equal(received, '', 'dropped, not answered');
    assert.equal((await request(backend.port, '/ping')).status, 200);
  });

  test('close ends hanging requests too', async (t) => {
    const backend = await startDevBackend({ port: 0, mode: 'hang' });
    const pending = request(backend.port, '/ping');
    while (backend.requests.length === 0) await new Promise((resolve) => setTimeout(resolve, 5));
    await backend.close();
    await assert.rejects(pending, { code: 'ECONNRESET' });
    t.diagnostic('closed with a request hanging');
  });
});

describe('settings', () => {
  const refused = [
    [{ mode: 'sideways' }, /mode must be one of/],
    [{ prepare: 'maybe' }, /prepare must be one of/],
    [{ version: 4 }, /version must be a string/],
    [{ selfUpdateSupported: 'yes' }, /selfUpdateSupported must be true or false/],
    [{ applyDelayMs: -1 }, /applyDelayMs must be a whole number/],
    [{ applyDelayMs: 1.5 }, /applyDelayMs must be a whole number/],
    [{ colour: 'red' }, /unknown setting "colour"/],
    [[], /settings must be an object/],
    [null, /settings must be an object/],
  ];
  for (const [patch, message] of refused) {
    test(`refuses ${JSON.stringify(patch)}`, async (t) => {
      assert.throws(() => validateSettings(patch), message);
      const backend = await backendFor(t);
      await assert.rejects(backend.set(patch), message);
      assert.equal(backend.state().mode, 'up', 'a refused change changes nothing');
    });
  }

  const ports = [
    ['3030', 3030],
    ['+80', 80],
    ['0', 0],
    ['65535', 65535],
    ['0065535', 65535],
    ['65536', null],
    ['-1', null],
    ['', null],
    [' 80', null],
    ['80 ', null],
    ['0x10', null],
    ['1e3', null],
    ['++80', null],
    [undefined, null],
  ];
  for (const [text, expected] of ports) {
    test(`reads the port "${text}" as ${expected}`, () => {
      assert.equal(parsePort(text), expected);
    });
  }
});

describe('the control port', () => {
  test('reads and changes the behaviour while the backend is down', async (t) => {
    const backend = await backendFor(t);
    const control = await startControlServer(backend, 0);
    t.after(() => control.close());
    await request(backend.port, '/ping');

    let reply = await json(control.port, '/__control', { method: 'POST', body: '{"mode":"down","version":"9.9.9"}' });
    assert.equal(reply.status, 200);
    assert.equal(reply.value.mode, 'down');
    assert.equal(reply.value.listening, false);
    await assert.rejects(request(backend.port, '/ping'), { code: 'ECONNREFUSED' });

    reply = await json(control.port, '/__control');
    assert.deepEqual(reply.value.requests.map((r) => r.path), ['/ping']);
    assert.equal(reply.value.version, '9.9.9');

    const bad = [
      ['{"mode":"sideways"}', /mode must be one of/],
      ['not json', /JSON/],
      ['{"colour":1}', /unknown setting/],
    ];
    for (const [body, message] of bad) {
      reply = await json(control.port, '/__control', { method: 'POST', body });
      assert.equal(reply.status, 400, body);
      assert.match(reply.value.error, message);
    }
    assert.equal(backend.state().mode, 'down');

    await json(control.port, '/__control', { method: 'POST', body: '{"mode":"up"}' });
    assert.deepEqual((await json(backend.port, '/version')).value, { version: '9.9.9' });
    assert.equal((await json(control.port, '/__control/requests', { method: 'DELETE' })).status, 200);
    assert.deepEqual((await json(control.port, '/__control')).value.requests, []);
    assert.equal((await request(control.port, '/elsewhere')).status, 404);
  });
});

// Starts the command line; resolves with the ports it printed.
function startCli(t, args, env = {}) {
  const child = spawn(process.execPath, [MAIN, ...args], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  t.after(() => {
    if (child.exitCode === null) child.kill('SIGTERM');
  });
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => {
    err += chunk;
  });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const backend = out.match(/backend http:\/\/127\.0\.0\.1:(\d+)\/ \((\w+)\)/);
      const control = out.match(/control http:\/\/127\.0\.0\.1:(\d+)\/__control/);
      if (backend && control) resolve({ child, port: Number(backend[1]), mode: backend[2], control: Number(control[1]) });
    });
    child.on('exit', (code) => reject(new Error(`exited with ${code}: ${err}`)));
  });
}

function runCli(args, env = {}) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [MAIN, ...args], { env: { ...process.env, ...env } });
    let out = '';
    child.stdout.on('data', (chunk) => {
      out += chunk;
    });
    child.stderr.on('data', (chunk) => {
      out += chunk;
    });
    child.on('exit', (code) => resolve({ code, out }));
  });
}

describe('the command line', () => {
  test('starts with its flags, prints both ports and obeys the control port', async (t) => {
    const cli = await startCli(t, [
      '--port', '0', '--mode', 'down', '--backend-version', '4.0.0', '--prepare', 'fail', '--prepare-error', 'no space',
      '--self-update-unsupported', '--native-orchestrate',
    ]);
    assert.equal(cli.mode, 'down');
    await assert.rejects(request(cli.port, '/ping'), { code: 'ECONNREFUSED' });
    const state = (await json(cli.control, '/__control')).value;
    assert.deepEqual(
      { version: state.version, prepare: state.prepare, prepareError: state.prepareError,
        selfUpdateSupported: state.selfUpdateSupported, nativeOrchestrate: state.nativeOrchestrate },
      { version: '4.0.0', prepare: 'fail', prepareError: 'no space', selfUpdateSupported: false, nativeOrchestrate: true },
    );
    await json(cli.control, '/__control', { method: 'POST', body: '{"mode":"up"}' });
    assert.deepEqual((await json(cli.port, '/version')).value, { version: '4.0.0' });
    assert.deepEqual((await json(cli.port, '/update/prepare', { method: 'POST' })).value, { ok: false, error: 'no space' });

    const exited = new Promise((resolve) => cli.child.once('exit', resolve));
    cli.child.kill('SIGTERM');
    assert.equal(await exited, 0);
  });

  test('takes its port from ORVEX_PORT when --port is not given', async (t) => {
    const cli = await startCli(t, [], { ORVEX_PORT: '+0' });
    assert.ok(cli.port > 0 && cli.port !== 3030);
    assert.equal((await request(cli.port, '/ping')).status, 200);
  });

  const wrong = [
    [['--port', 'abc'], /--port must be a number from 0 to 65535, not "abc"/],
    [['--port', '70000'], /--port must be a number/],
    [['--control-port', '99999'], /--control-port must be a number/],
    [['--mode', 'sideways', '--port', '0'], /mode must be one of/],
    [['--apply-delay-ms', 'soon', '--port', '0'], /--apply-delay-ms must be a whole number/],
    [['--frobnicate'], /Unknown option '--frobnicate'/],
  ];
  for (const [args, message] of wrong) {
    test(`refuses ${args.join(' ')} with a usage text`, async () => {
      const { code, out } = await runCli(args);
      assert.equal(code, 2);
      assert.match(out, message);
      assert.match(out, /usage: node tools\/dev-backend\/main\.mjs/);
    });
  }

  test('prints its usage for --help', async () => {
    const { code, out } = await runCli(['--help']);
    assert.equal(code, 0);
    assert.match(out, /--control-port N/);
  });
});
