// The splash served the way the WebView2 adapter serves it (in memory, under
// its own https host) probing a real backend on a loopback port. Chromium
// blocks such a page's requests to loopback unless local network access is
// granted, so these tests show both: the grant the adapter gives hands over to
// the dashboard; without it the probe never gets through.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { Chromium, startDevBackend } from './support/index.mjs';
import { InMemorySplash, SplashSession, WEBVIEW2_BUILTIN_ORIGIN, grantLocalNetworkAccess } from './splash_fixture.mjs';
import { TEXT } from './splash_texts.mjs';

const DENIED = 'Permission was denied for this request to access the `loopback` address space';

let chromium;

before(async () => {
  chromium = await Chromium.launch();
});

after(async () => {
  await chromium?.close();
});

// grantTo: the origins given local network access before the page loads.
async function open(t, { grantTo }) {
  const backend = await startDevBackend({ port: 0, mode: 'up' });
  const splash = new InMemorySplash();
  const consoleLines = [];
  const session = await SplashSession.open(chromium, splash, {
    globals: { __ORVEX_PORT__: backend.port, __ORVEX_SETUP_AVAILABLE__: true },
    beforeLoad: async (page) => {
      page.on('console', (message) => consoleLines.push(message.text()));
      await splash.serveIn(page);
      await grantLocalNetworkAccess(page, grantTo(backend));
    },
  });
  t.after(async () => {
    await session.close();
    await backend.close();
  });
  return { session, backend, consoleLines };
}

const pings = (backend) => backend.requests.filter((request) => request.path === '/ping').length;
const denials = (lines) => lines.filter((line) => line.includes(DENIED));

describe('the splash served from memory under the adapter host', () => {
  test('with the adapter grant (built-in and backend origins) reaches the backend and hands over', async (t) => {
    const { session, backend, consoleLines } = await open(t, {
      grantTo: (b) => [WEBVIEW2_BUILTIN_ORIGIN, `http://127.0.0.1:${b.port}`],
    });
    // The page is where the adapter puts it: its https origin, a secure
    // context (local network access is asked for from secure contexts only).
    assert.deepEqual(await session.page.evaluate(() => [location.href, isSecureContext]), [
      `${WEBVIEW2_BUILTIN_ORIGIN}/index.html`,
      true,
    ]);
    await session.time.until(() => session.onDashboard(backend), { maxMs: 5000, what: 'the hand-over' });
    assert.equal(session.page.url(), `http://127.0.0.1:${backend.port}/`);
    assert.ok(pings(backend) >= 2, `two answered probes come before the hand-over, saw ${pings(backend)}`);
    assert.deepEqual(denials(consoleLines), []);
    assert.equal(session.panelShownAt(), undefined);
  });

  // The waiting message comes after three seconds of virtual time, six probe
  // rounds: a probe that gets through hands over within two. Without any grant
  // the kiosk then offers to install the backend that is running.
  const blocked = [
    { name: 'without any grant', grantTo: () => [], offersSetup: true },
    { name: 'with the backend origin alone granted', grantTo: (b) => [`http://127.0.0.1:${b.port}`] },
    { name: 'with another https origin granted', grantTo: () => ['https://other.localhost'] },
  ];
  for (const { name, grantTo, offersSetup } of blocked) {
    test(`${name} never reaches the running backend and stays on the splash`, async (t) => {
      const { session, backend, consoleLines } = await open(t, { grantTo });
      await session.time.until(async () => (await session.state()).status === TEXT.waiting, {
        maxMs: 4000,
        what: 'the waiting message',
      });
      if (offersSetup) {
        await session.time.until(() => session.panelShowing(), { maxMs: 22000, what: 'the setup offer' });
      }
      assert.equal(session.onDashboard(backend), false);
      assert.equal(pings(backend), 0, 'the backend runs but no probe reached it');
      assert.ok(denials(consoleLines).length > 0, `Chromium names the block; console: ${JSON.stringify(consoleLines)}`);
    });
  }
});
