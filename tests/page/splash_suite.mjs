// What every splash page test file shares: one Chromium and one server of the
// splash page per file, and a fresh reference backend per test. The splash's
// cases are split over several files so that CTest runs them side by side:
// they spend their time waiting on virtual time, not on the CPU.
import assert from 'node:assert/strict';
import { after, before } from 'node:test';

import { Chromium, startDevBackend } from './support/index.mjs';
import { SplashServer, SplashSession } from './splash_fixture.mjs';

// How long after a threshold the page may take to show its message: the probe
// that notices runs every 500 ms, plus one step of the virtual clock.
export const SLACK = 1000;

// Live bindings: set before the file's first test.
export let chromium;
export let splash;

before(async () => {
  chromium = await Chromium.launch();
  splash = await SplashServer.start();
});

after(async () => {
  await splash?.close();
  await chromium?.close();
});

// Opens the splash page against a fresh reference backend; both are closed when
// the test ends.
export async function open(t, { mode = 'down', setup, globals = {}, platform, viewport } = {}) {
  const backend = await startDevBackend({ port: 0, mode });
  const all = { __ORVEX_PORT__: backend.port, ...globals };
  if (setup !== undefined) all.__ORVEX_SETUP_AVAILABLE__ = setup;
  const session = await SplashSession.open(chromium, splash, { globals: all, platform, viewport });
  t.after(async () => {
    await session.close();
    await backend.close();
  });
  return { session, backend };
}

export function assertWithin(t, from, to, what) {
  assert.ok(t !== undefined, `${what} never happened`);
  assert.ok(t >= from && t < to, `${what} at ${t} ms, expected within [${from}, ${to})`);
}

export function pings(backend) {
  return backend.requests.filter((request) => request.path === '/ping').length;
}
