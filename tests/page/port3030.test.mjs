// Binds 127.0.0.1:3030, the default backend port: CTest runs this file under the
// resource lock "port3030" so that no other test holds the port meanwhile.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import http from 'node:http';
import path from 'node:path';
import { test } from 'node:test';

import { SOURCE_ROOT, startDevBackend } from './support/index.mjs';
import { SplashSession } from './splash_fixture.mjs';
import { chromium, splash } from './splash_suite.mjs';

const MAIN = path.join(SOURCE_ROOT, 'tools', 'dev-backend', 'main.mjs');

function ping(port) {
  return new Promise((resolve, reject) => {
    http
      .get({ host: '127.0.0.1', port, path: '/ping', agent: false }, (res) => {
        res.resume();
        res.on('end', () => resolve(res.statusCode));
      })
      .on('error', reject);
  });
}

// Starts the command line and resolves with the backend port it printed; the
// process is stopped when the test ends.
function startCli(t, args, env) {
  const childEnv = { ...process.env };
  delete childEnv.ORVEX_PORT;
  const child = spawn(process.execPath, [MAIN, ...args], {
    env: { ...childEnv, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  t.after(
    () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', resolve);
        child.kill('SIGTERM');
      }),
  );
  let out = '';
  let err = '';
  child.stderr.on('data', (chunk) => {
    err += chunk;
  });
  return new Promise((resolve, reject) => {
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/backend http:\/\/127\.0\.0\.1:(\d+)\//);
      if (found && out.includes('control ')) resolve(Number(found[1]));
    });
    child.on('exit', (code) => reject(new Error(`exited with ${code}: ${err}`)));
  });
}

const cliCases = [
  { name: 'without --port or ORVEX_PORT', env: {} },
  { name: 'with an ORVEX_PORT above 65535', env: { ORVEX_PORT: '70000' } },
  { name: 'with an ORVEX_PORT with a blank', env: { ORVEX_PORT: ' 4000' } },
  { name: 'with an ORVEX_PORT that is not a number', env: { ORVEX_PORT: 'abc' } },
];
for (const { name, env } of cliCases) {
  test(`the backend command line listens on 3030 ${name}`, async (t) => {
    assert.equal(await startCli(t, [], env), 3030);
    assert.equal(await ping(3030), 200);
  });
}


test('the splash page without a port global finds the backend on 3030 and hands over to it', async (t) => {
  const backend = await startDevBackend({ port: 3030, mode: 'down' });
  const session = await SplashSession.open(chromium, splash, { globals: {} });
  t.after(async () => {
    await session.close();
    await backend.close();
  });
  await session.time.advanceTo(3000);
  assert.equal(session.page.url(), session.splashUrl);
  await backend.set({ mode: 'up' });
  await session.time.until(() => session.page.url() === 'http://127.0.0.1:3030/', {
    maxMs: 10000,
    what: 'the hand-over to port 3030',
  });
  assert.equal(await session.page.title(), 'Orvex dev dashboard');
});
