// The shell's page scripts in real Chromium, exactly as orvex-bridge prints
// them: the kiosk initialization script in pages served on 127.0.0.1, the
// callback scripts under the virtual clock, and the legacy dashboard-update
// rescue inside the reference backend's dashboard.
// Usage: ORVEX_BRIDGE=/path/to/orvex-bridge node --test tests/page/page_scripts.test.mjs
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';

import {
  Chromium,
  NavigationStandIn,
  VirtualTime,
  addMainFrameInitScript,
  serveStatic,
  startControlServer,
  startDevBackend,
} from './support/index.mjs';

const BRIDGE = process.env.ORVEX_BRIDGE;
if (!BRIDGE) throw new Error('set ORVEX_BRIDGE to the orvex-bridge executable (CTest sets it)');

// The built-in origin these tests give the shell: a virtual https host, the way
// a webview maps the shell's own pages. Chromium never reaches it: every request
// off the loopback names is stopped by the harness.
const BUILTIN = { scheme: 'https', host: 'orvex.localhost' };

const printedTexts = new Map();
function printed(...args) {
  const key = JSON.stringify(args);
  if (!printedTexts.has(key)) printedTexts.set(key, execFileSync(BRIDGE, args, { encoding: 'utf8' }));
  return printedTexts.get(key);
}

function initScript(...options) {
  return printed('init-script', '--builtin-scheme', BUILTIN.scheme, '--builtin-host', BUILTIN.host, ...options);
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls check() in real time until it returns something truthy.
async function eventually(check, what, timeoutMs = 10000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await sleep(10);
  }
}

// The shell evaluates its scripts in the current document and drops whatever
// comes back; a script that does not even parse must fail the test here.
function evaluateInKiosk(page, text) {
  return page.evaluate(text);
}

// A kiosk page that writes down what its own handlers see.
const KIOSK_PAGE = `<!doctype html>
<meta charset="utf-8"><title>kiosk</title>
<script>
  window.__atStart = {
    native: window.__ORVEX_NATIVE__,
    port: window.__ORVEX_PORT__,
    setup: window.__ORVEX_SETUP_AVAILABLE__,
    caps: JSON.parse(JSON.stringify(window.__ORVEX_NATIVE_CAPS__ || null)),
  };
  window.__state = 'kept';
  window.__clicks = [];
  window.__keys = [];
  window.addEventListener('click', function (e) {
    window.__clicks.push({ prevented: e.defaultPrevented });
  });
  document.addEventListener('keydown', function (e) {
    window.__keys.push({ key: e.key, prevented: e.defaultPrevented });
  });
</script>
<a id="link" href="about:blank">link</a>`;

const PLAIN_PAGE = '<!doctype html><meta charset="utf-8"><title>plain</title>';

let chromium;
let server;
let backend;
let control;

before(async () => {
  chromium = await Chromium.launch();
  server = await serveStatic({
    '/kiosk.html': { body: KIOSK_PAGE, type: 'text/html' },
    '/next.html': { body: PLAIN_PAGE, type: 'text/html' },
  });
  backend = await startDevBackend({ port: 0 });
  control = await startControlServer(backend, 0);
});

after(async () => {
  await control?.close();
  await backend?.close();
  await server?.close();
  await chromium?.close();
});

// Opening a page costs a new renderer, far more than loading a document: each
// group below keeps one page and starts every case from a fresh document in it.

// ---------------------------------------------------------------------------
// The initialization script

// The kiosk page with the stand-in for the shell's navigation decision and the
// initialization script registered as the shell registers it. Records the new
// windows the page opens, every request of its context and the page's errors.
class Kiosk {
  static async open(script = initScript()) {
    const page = await chromium.newPage();
    const context = page.context();
    const kiosk = new Kiosk(page);
    // The built-in pages come from the webview itself, not from the network.
    await context.route(`${BUILTIN.scheme}://${BUILTIN.host}/**`, (route) =>
      route.fulfill({ status: 200, contentType: 'text/html', body: PLAIN_PAGE }),
    );
    context.on('page', (popup) => kiosk.popups.push(popup));
    context.on('request', (request) => kiosk.requests.push(request.url()));
    page.on('pageerror', (error) => kiosk.errors.push(error.message));
    kiosk.navigation = await NavigationStandIn.install(page, { builtinHost: BUILTIN.host });
    await addMainFrameInitScript(page, script);
    return kiosk.load();
  }

  constructor(page) {
    this.page = page;
    this.popups = [];
    this.requests = [];
    this.errors = [];
  }

  // A fresh kiosk document, with nothing recorded yet.
  async load() {
    await Promise.all(this.popups.map((popup) => popup.close()));
    this.popups.length = 0;
    await this.page.goto(server.url('/kiosk.html'));
    // Whatever a case then leaves alone, the script did run in this document.
    assert.equal(await this.page.evaluate(() => window.__atStart.native), true, 'the initialization script ran');
    this.navigation.seen.length = 0;
    this.requests.length = 0;
    this.errors.length = 0;
    return this;
  }

  close() {
    return this.page.context().close();
  }

  // Nothing left the kiosk page: same address, same document, no new window.
  async assertStayed() {
    assert.equal(this.page.url(), server.url('/kiosk.html'));
    assert.equal(await this.page.evaluate(() => window.__state), 'kept');
    assert.deepEqual(this.popups, [], 'no new window');
    assert.deepEqual(this.errors, []);
    assert.deepEqual(chromium.desktopHelperCalls(), [], 'nothing reached the desktop');
  }
}

describe('the initialization script', () => {
  const capabilityCases = [
    {
      name: 'low-power GPU, phone placement, installer present',
      options: ['--version', '4.11.13', '--port', '3031', '--gpu-flag', '--force_low_power_gpu', '--placement',
        'phone', '--setup-available', 'true', '--self-update', 'true', '--displays',
        '[{"id":"\\\\\\\\.\\\\DISPLAY2","label":"Display 2 \u2014 2560\u00d7720","edge":true}]'],
      port: 3031,
      setup: true,
      caps: { shellVersion: '4.11.13', shellSelfUpdate: true, lowPowerGpu: true, phoneMode: true,
        displays: [{ id: '\\\\.\\DISPLAY2', label: 'Display 2 \u2014 2560\u00d7720', edge: true }] },
    },
    {
      name: 'high-performance GPU, screen placement, no installer',
      options: ['--version', '5.0.1', '--port', '0', '--gpu-flag', '--force_high_performance_gpu', '--placement',
        'screen', '--setup-available', 'false', '--self-update', 'false'],
      port: 0,
      setup: false,
      caps: { shellVersion: '5.0.1', shellSelfUpdate: false, lowPowerGpu: false, phoneMode: false, displays: [] },
    },
    {
      name: 'no GPU flag, automatic placement',
      options: ['--version', '4.11.13', '--port', '65535', '--placement', 'auto', '--self-update', 'true'],
      port: 65535,
      setup: false,
      caps: { shellVersion: '4.11.13', shellSelfUpdate: true, lowPowerGpu: false, phoneMode: false, displays: [] },
    },
  ];
  for (const { name, options, port, setup, caps } of capabilityCases) {
    test(`gives the page its globals and capabilities before its own scripts: ${name}`, async (t) => {
      const kiosk = await Kiosk.open(initScript(...options));
      t.after(() => kiosk.close());
      const expected = {
        native: true,
        port,
        setup,
        caps: { homeGestureToggle: true, rdpToggle: true, updateEvents: true, displayPicker: true, twitchLogin: true,
          nativePageZoom: false, ...caps },
      };
      assert.deepEqual(await kiosk.page.evaluate(() => window.__atStart), expected, 'seen by the first inline script');
      // A later document starts from a fresh capability object again.
      await kiosk.page.evaluate(() => { window.__ORVEX_NATIVE_CAPS__.stale = true; });
      await kiosk.page.goto(server.url('/next.html'));
      const later = await kiosk.page.evaluate(() => ({
        native: window.__ORVEX_NATIVE__,
        port: window.__ORVEX_PORT__,
        setup: window.__ORVEX_SETUP_AVAILABLE__,
        caps: window.__ORVEX_NATIVE_CAPS__,
      }));
      assert.deepEqual(later, expected, 'and by the next document');
      assert.deepEqual(kiosk.errors, []);
    });
  }

  describe('in the kiosk', () => {
    let kiosk;
    before(async () => {
      kiosk = await Kiosk.open();
    });
    after(() => kiosk?.close());

    // New-window links: the kiosk itself navigates to an outside address (the
    // shell refuses that and hands it to the system) and the page stays; links
    // to the shell's own hosts are left to the browser, which opens a window.
    const linkCases = [
      { href: 'https://example.com/news?a=1', target: '_blank', leaves: true },
      { href: 'http://example.com/', target: '_new', leaves: true },
      { href: 'https://example.com/', target: '_BLANK', leaves: true },
      { href: 'mailto:someone@example.com', target: '_blank', leaves: true },
      { href: 'tel:+15551234567', target: '_blank', leaves: true },
      // The simulated platform's built-in host is not the one this shell was given.
      { href: 'https://app/index.html', target: '_blank', leaves: true },
      { href: () => server.url('/next.html'), label: '127.0.0.1', target: '_blank', leaves: false },
      { href: () => `http://localhost:${server.port}/next.html`, label: 'localhost', target: '_blank', leaves: false },
      { href: () => `http://[::1]:${server.port}/next.html`, label: '[::1]', target: '_blank', leaves: false },
      { href: `https://${BUILTIN.host}/index.html`, target: '_blank', leaves: false },
    ];
    for (const row of linkCases) {
      const label = row.label ?? row.href;
      test(`a ${row.target} link to ${label} ${row.leaves ? 'leaves through the kiosk' : 'is left to the browser'}`, async () => {
        const href = typeof row.href === 'function' ? row.href() : row.href;
        const { page, navigation } = await kiosk.load();
        await page.evaluate(([h, target]) => {
          const link = document.getElementById('link');
          link.setAttribute('href', h);
          link.setAttribute('target', target);
        }, [href, row.target]);
        if (row.leaves) {
          await page.click('#link');
          assert.deepEqual(await navigation.waitFor(href), { url: href, kind: 'external' });
          assert.deepEqual(navigation.seen, [{ url: href, kind: 'external' }]);
          // The script stopped the click before the page's own handlers.
          assert.deepEqual(await page.evaluate(() => window.__clicks), []);
          await kiosk.assertStayed();
          assert.equal(kiosk.requests.includes(href), false, 'no window asked for it');
        } else {
          const popup = page.waitForEvent('popup');
          await page.click('#link');
          await popup;
          await eventually(() => kiosk.requests.includes(href), `a new window asking for ${href}`);
          assert.deepEqual(await page.evaluate(() => window.__clicks), [{ prevented: false }]);
          assert.deepEqual(navigation.seen, [], 'the kiosk did not navigate');
          assert.equal(page.url(), server.url('/kiosk.html'));
          assert.deepEqual(kiosk.errors, []);
        }
      });
    }

    test('a link without a new-window target is left to the kiosk\u2019s navigation decision', async () => {
      const { page, navigation } = await kiosk.load();
      await page.evaluate(() => document.getElementById('link').setAttribute('href', 'https://example.com/same'));
      await page.click('#link');
      await navigation.waitFor('https://example.com/same');
      assert.deepEqual(await page.evaluate(() => window.__clicks), [{ prevented: false }], 'the page saw the click as is');
      await kiosk.assertStayed();
    });

    const openCases = [
      { url: 'https://example.com/offer', leaves: true },
      { url: 'mailto:someone@example.com?subject=Hi%20there', leaves: true },
      { url: 'MAILTO:Someone@Example.com', seen: 'mailto:Someone@Example.com', leaves: true },
      { url: '/next.html', request: () => server.url('/next.html'), leaves: false },
      { url: () => `http://localhost:${server.port}/next.html`, label: 'localhost', leaves: false },
      { url: `https://${BUILTIN.host}/index.html`, leaves: false },
    ];
    for (const row of openCases) {
      const label = row.label ?? row.url;
      test(`window.open(${label}) ${row.leaves ? 'navigates the kiosk and returns null' : 'opens a window of the page'}`, async () => {
        const url = typeof row.url === 'function' ? row.url() : row.url;
        const { page, navigation } = await kiosk.load();
        if (row.leaves) {
          const returned = await page.evaluate((u) => String(window.open(u)), url);
          assert.equal(returned, 'null');
          const seen = row.seen ?? url;
          assert.deepEqual(await navigation.waitFor(seen), { url: seen, kind: 'external' });
          assert.deepEqual(navigation.seen, [{ url: seen, kind: 'external' }]);
          await kiosk.assertStayed();
        } else {
          const popup = page.waitForEvent('popup');
          const returned = await page.evaluate((u) => {
            const w = window.open(u, '_blank');
            return w === null ? 'null' : w === window ? 'the kiosk' : typeof w;
          }, url);
          assert.equal(returned, 'object');
          await popup;
          const request = row.request ? row.request() : url;
          await eventually(() => kiosk.requests.includes(request), `a new window asking for ${request}`);
          assert.deepEqual(navigation.seen, []);
          assert.equal(page.url(), server.url('/kiosk.html'));
          assert.deepEqual(kiosk.errors, []);
        }
      });
    }

    test('F11 asks for the full-screen toggle once and the page sees its default prevented', async () => {
      const { page, navigation } = await kiosk.load();
      await page.keyboard.press('F11');
      await navigation.waitFor('orvex-fullscreen:toggle');
      await page.keyboard.press('F10');
      await page.keyboard.press('a');
      assert.deepEqual(await page.evaluate(() => window.__keys), [
        { key: 'F11', prevented: true },
        { key: 'F10', prevented: false },
        { key: 'a', prevented: false },
      ]);
      assert.deepEqual(navigation.seen, [{ url: 'orvex-fullscreen:toggle', kind: 'command' }]);
      await kiosk.assertStayed();
    });
  });
});

// ---------------------------------------------------------------------------
// Callback scripts under the virtual clock

// How the callback pages' initialization script is made.
const STARTUP_OPTIONS = ['--version', '4.11.13', '--placement', 'auto', '--self-update', 'true'];

// A page under the virtual clock, with the initialization script. Each case
// starts a fresh document and reads virtual time from that moment on.
class TimedPage {
  static async open() {
    const page = await chromium.newPage();
    const timed = new TimedPage(page);
    page.on('pageerror', (error) => timed.errors.push(error.message));
    // Steps of one look of the callback scripts.
    timed.time = await VirtualTime.install(page, { step: 200 });
    await addMainFrameInitScript(page, initScript(...STARTUP_OPTIONS));
    return timed;
  }

  constructor(page) {
    this.page = page;
    this.errors = [];
    this.base = 0;
  }

  async load() {
    await this.page.goto(server.url('/next.html'));
    this.errors.length = 0;
    this.base = this.time.elapsed;
    return this;
  }

  // Moves the clock to `ms` after the document was loaded.
  advanceTo(ms) {
    return this.time.advanceTo(this.base + ms);
  }

  // The dashboard's hooks, writing down each call with its time in the document.
  defineHooks({ throwing = false } = {}) {
    return this.page.evaluate(({ origin, fails }) => {
      window.__calls = window.__calls || [];
      const record = (hook) => (arg) => {
        window.__calls.push({
          hook,
          arg,
          t: Date.now() - origin,
          caps: JSON.parse(JSON.stringify(window.__ORVEX_NATIVE_CAPS__)),
        });
        if (fails) throw new Error(`${hook} failed`);
      };
      window.OrvexNative = {
        showUpdatePrompt: record('showUpdatePrompt'),
        onShellUpdateEvent: record('onShellUpdateEvent'),
        onDisplaysChanged: record('onDisplaysChanged'),
      };
    }, { origin: this.time.start + this.base, fails: throwing });
  }

  // Calls seen so far: hook, argument and time (and the capabilities at the call
  // when withCaps is set).
  async calls({ withCaps = false } = {}) {
    const all = await this.page.evaluate(() => window.__calls || []);
    return withCaps ? all : all.map(({ caps, ...call }) => call);
  }

  close() {
    return this.page.context().close();
  }
}

describe('the update-prompt and update-event scripts', () => {
  const OFFER = '4.12.0 "b\u00eata" </script>';
  const EVENT = { phase: 'downloading', received: 1048576, total: 4194304, note: 'caf\u00e9 \u2014 "ok"' };
  let timed;
  before(async () => {
    timed = await TimedPage.open();
  });
  after(() => timed?.close());

  // The scripts look for their hook at once and then every 200 ms, 50 more
  // times: the last look is at 10 s.
  const timingCases = [
    { definedAt: null, delivered: 0 },
    { definedAt: 3000, delivered: 3200 },
    { definedAt: 9900, delivered: 10000 },
    { definedAt: 10100, delivered: null },
    { definedAt: 11000, delivered: null },
  ];
  for (const { definedAt, delivered } of timingCases) {
    const when = definedAt === null ? 'before the scripts run' : `${definedAt / 1000} s later`;
    test(`hooks defined ${when} ${delivered === null ? 'never get the call' : `get it at ${delivered} ms`}`, async () => {
      const { page } = await timed.load();
      if (definedAt === null) await timed.defineHooks();
      await evaluateInKiosk(page, printed('update-prompt', OFFER));
      await evaluateInKiosk(page, printed('update-event', JSON.stringify(EVENT)));
      if (definedAt !== null) {
        await timed.advanceTo(definedAt);
        assert.deepEqual(await timed.calls(), []);
        await timed.defineHooks();
      }
      await timed.advanceTo(12000);
      const expected = delivered === null ? [] : [
        { hook: 'showUpdatePrompt', arg: OFFER, t: delivered },
        { hook: 'onShellUpdateEvent', arg: EVENT, t: delivered },
      ];
      assert.deepEqual(await timed.calls(), expected);
      assert.deepEqual(timed.errors, []);
    });
  }

  for (const definedAt of [null, 1000]) {
    const when = definedAt === null ? 'defined before' : 'defined 1 s later';
    test(`a hook that throws is called once and its error stays in the script (${when})`, async () => {
      const { page } = await timed.load();
      if (definedAt === null) await timed.defineHooks({ throwing: true });
      await evaluateInKiosk(page, printed('update-prompt', '4.12.0'));
      await evaluateInKiosk(page, printed('update-event', '{"phase":"failed","code":"install_failed"}'));
      if (definedAt !== null) {
        await timed.advanceTo(definedAt);
        await timed.defineHooks({ throwing: true });
      }
      await timed.advanceTo(12000);
      const t0 = definedAt === null ? 0 : definedAt + 200;
      assert.deepEqual(await timed.calls(), [
        { hook: 'showUpdatePrompt', arg: '4.12.0', t: t0 },
        { hook: 'onShellUpdateEvent', arg: { phase: 'failed', code: 'install_failed' }, t: t0 },
      ]);
      assert.deepEqual(timed.errors, [], 'no error reached the page');
    });
  }
});

describe('the display script and the login event', () => {
  const PAYLOAD = {
    displays: [
      { id: '\\\\.\\DISPLAY1', label: 'Display 1', primary: true, edge: false },
      { id: 'fp:2560x720@1+-720,0', label: 'Display 2', primary: false, edge: true },
    ],
    display: { placement: 'phone', fullscreen: true },
  };
  let timed;
  before(async () => {
    timed = await TimedPage.open();
  });
  after(() => timed?.close());

  const displayCases = [
    { name: 'merges the payload into the capabilities first, then calls the hook once', hooks: 'before', calls: 1 },
    { name: 'without a hook only merges and never comes back for one', hooks: 'after', calls: 0 },
    { name: 'with a hook that throws still merges and keeps the page', hooks: 'throwing', calls: 1 },
  ];
  for (const { name, hooks, calls: count } of displayCases) {
    test(`the display script ${name}`, async () => {
      const { page } = await timed.load();
      const startup = await page.evaluate(() => window.__ORVEX_NATIVE_CAPS__);
      assert.equal(startup.phoneMode, false);
      if (hooks !== 'after') await timed.defineHooks({ throwing: hooks === 'throwing' });
      await evaluateInKiosk(page, printed('display', JSON.stringify(PAYLOAD)));
      if (hooks === 'after') {
        await timed.advanceTo(200);
        await timed.defineHooks();
      }
      await timed.advanceTo(11000);
      const merged = { ...startup, ...PAYLOAD };
      const expected = [{ hook: 'onDisplaysChanged', arg: PAYLOAD, t: 0, caps: merged }];
      assert.deepEqual(await timed.calls({ withCaps: true }), expected.slice(0, count));
      assert.deepEqual(await page.evaluate(() => window.__ORVEX_NATIVE_CAPS__), merged);
      assert.deepEqual(timed.errors, []);
    });
  }

  test('the streaming-login event reaches the page once, without detail', async () => {
    const { page } = await timed.load();
    await evaluateInKiosk(page, printed('login-event'));
    await page.evaluate(() => {
      window.__events = [];
      window.addEventListener('orvex:twitch-login', (event) => window.__events.push({
        custom: event instanceof CustomEvent,
        detail: event.detail,
        trusted: event.isTrusted,
      }));
    });
    await evaluateInKiosk(page, printed('login-event'));
    assert.deepEqual(await page.evaluate(() => window.__events), [{ custom: true, detail: null, trusted: false }]);
    assert.deepEqual(timed.errors, []);
  });
});

// ---------------------------------------------------------------------------
// The legacy dashboard-update rescue in the reference backend's dashboard

const SHELL_VERSION = '4.11.13';
const BACKEND_DEFAULTS = {
  mode: 'up',
  version: '4.11.12',
  selfUpdateSupported: true,
  prepare: 'ok',
  prepareError: 'not enough disk space',
  applyVersion: '4.11.12',
  applyDelayMs: 0,
  nativeOrchestrate: false,
};
const OFFER_TITLE = 'Dashboard update available';
const UPDATING = { type: 'info', title: 'Updating the dashboard\u2026', message: 'The page reloads by itself when it is done.' };
const GAVE_UP = {
  type: 'error',
  title: 'Update failed',
  message: 'The dashboard update did not complete and the previous version is still running. Restart the app to try again.',
};
const TICK = 2500;

function offerFor(version) {
  return { type: 'info', duration: 0, title: OFFER_TITLE, message: `Tap to install the latest dashboard (v${version}).` };
}

// The backend is switched through its control port, as a person would.
async function controlBackend(patch) {
  const response = await fetch(control.url, { method: 'POST', body: JSON.stringify(patch) });
  const body = await response.json();
  assert.equal(response.status, 200, JSON.stringify(body));
  return body;
}

async function resetBackend(settings = {}) {
  await controlBackend({ ...BACKEND_DEFAULTS, ...settings });
  const response = await fetch(`${control.url}/requests`, { method: 'DELETE' });
  assert.equal(response.status, 200);
}

// What reached the backend, past the page loads.
async function backendCalls() {
  const { requests } = await (await fetch(control.url)).json();
  return requests.filter((request) => request.path !== '/').map((request) => `${request.method} ${request.path}`);
}

// The dashboard under the virtual clock. The page-side log counts the requests
// of the current document that ended (answered or failed), so that a case can
// wait for one without guessing at timing.
class Dashboard {
  static async open() {
    const page = await chromium.newPage();
    const dashboard = new Dashboard(page);
    page.on('pageerror', (error) => dashboard.errors.push(error.message));
    page.on('request', (request) => dashboard.sentIn.set(request, dashboard.document));
    const note = (request) => {
      const url = new URL(request.url());
      if (dashboard.sentIn.get(request) !== dashboard.document || url.port !== String(backend.port)) return;
      dashboard.endedRequests.push(`${request.method()} ${url.pathname}`);
    };
    page.on('requestfinished', note);
    page.on('requestfailed', note);
    page.on('load', () => dashboard.loads++);
    // One step is one tick of the rescue's poll; the cases wait for each poll's
    // request to end themselves. The rescue never reads the reply to
    // "/update/apply", and Chromium never reports that request as finished:
    // it must not hold the clock back for long.
    dashboard.time = await VirtualTime.install(page, { step: TICK, hangAfterMs: 250 });
    return dashboard;
  }

  constructor(page) {
    this.page = page;
    this.sentIn = new WeakMap();
    this.document = 0;
    this.errors = [];
    this.endedRequests = [];
    this.loads = 0;
  }

  async load() {
    this.document += 1;
    this.errors.length = 0;
    this.endedRequests.length = 0;
    this.loads = 0;
    await this.page.goto(backend.url);
    return this;
  }

  ended(what) {
    return this.endedRequests.filter((entry) => entry === what).length;
  }

  // The toasts the dashboard was asked to show, oldest first.
  toasts() {
    return this.page.$$eval('#received li[data-kind="OrvexToast.show"] pre',
      (items) => items.map((item) => JSON.parse(item.textContent)).reverse());
  }

  rescue(version = SHELL_VERSION) {
    return evaluateInKiosk(this.page, printed('legacy-rescue', version));
  }

  close() {
    return this.page.context().close();
  }
}

// A moment for a reply that might still act: nothing the rescue does after its
// last request waits on a timer.
const GRACE_MS = 300;

describe('the legacy dashboard-update rescue', () => {
  let dashboard;
  before(async () => {
    dashboard = await Dashboard.open();
  });
  after(() => dashboard?.close());

  // The rescue ends after `last` (a request that ended) without offering anything.
  const quietCases = [
    { name: 'the backend has the same version', backend: { version: '4.11.13' }, last: 'GET /version' },
    { name: 'the backend has the same version with a "v"', backend: { version: 'v4.11.13' }, last: 'GET /version' },
    { name: 'the shell writes its version with a "V"', shell: 'V4.11.13', backend: { version: '4.11.13' },
      last: 'GET /version' },
    { name: 'the backend is newer by a patch', backend: { version: '4.11.14' }, last: 'GET /version' },
    { name: 'the backend is newer, written with a "v"', backend: { version: 'v4.12.0' }, last: 'GET /version' },
    { name: 'the backend is a major version ahead', backend: { version: '5.0.0' }, last: 'GET /version' },
    { name: 'the backend cannot update itself', backend: { selfUpdateSupported: false },
      last: 'GET /update/self-status', calls: ['GET /version', 'GET /update/self-status'] },
    { name: 'the backend is down', backend: {}, down: true, last: 'GET /version', calls: [] },
    { name: 'the dashboard orchestrates updates itself', backend: { nativeOrchestrate: true }, last: null, calls: [] },
  ];
  for (const { name, shell = SHELL_VERSION, backend: settings, down, last, calls: expectedCalls } of quietCases) {
    test(`offers nothing when ${name}`, async () => {
      await resetBackend(settings);
      await dashboard.load();
      if (down) await controlBackend({ mode: 'down' });
      await dashboard.rescue(shell);
      assert.equal(await dashboard.page.evaluate(() => window.__orvexLegacyRescue), last === null ? undefined : true);
      if (last) await eventually(() => dashboard.ended(last) === 1, `${last} ended`);
      await sleep(GRACE_MS);
      assert.deepEqual(await dashboard.toasts(), []);
      assert.deepEqual(await backendCalls(), expectedCalls ?? ['GET /version']);
      assert.deepEqual(dashboard.errors, []);
    });
  }

  const offerCases = [
    { shell: '4.11.13', backend: '4.11.12' },
    { shell: 'v4.11.13', backend: 'v4.11.12' },
    { shell: 'V4.11.13', backend: '4.11.12' },
    { shell: '4.11.13', backend: 'V4.10.99' },
    { shell: '4.11.13', backend: '3.99.99' },
  ];
  for (const { shell, backend: version } of offerCases) {
    test(`offers the dashboard update once per document: shell ${shell}, backend ${version}`, async () => {
      await resetBackend({ version });
      await dashboard.load();
      await dashboard.rescue(shell);
      await dashboard.rescue(shell);
      await eventually(async () => (await dashboard.toasts()).length > 0, 'the offer');
      await sleep(GRACE_MS);
      assert.deepEqual(await dashboard.toasts(), [offerFor(shell.replace(/^v/i, ''))]);
      assert.deepEqual(await backendCalls(), ['GET /version', 'GET /update/self-status']);
      assert.deepEqual(dashboard.errors, []);
    });
  }

  // Shows the offer and taps it.
  async function offerAndTap({ settings = {}, beforeTap = null } = {}) {
    await resetBackend(settings);
    await dashboard.load();
    await dashboard.rescue();
    const offer = dashboard.page.locator('.toast', { hasText: OFFER_TITLE });
    await offer.waitFor();
    if (beforeTap) await controlBackend(beforeTap);
    await offer.click();
  }

  // One poll: the clock moves on by one tick and the poll's request ends.
  async function tick(number) {
    await dashboard.time.advance(TICK);
    await eventually(() => dashboard.ended('GET /version') === 1 + number, `poll ${number} ended`);
  }

  const failedPrepareCases = [
    { name: 'prepare says why it failed', settings: { prepare: 'fail', prepareError: 'not enough disk space' },
      message: 'Could not prepare the update (not enough disk space).', calls: ['POST /update/prepare'] },
    { name: 'prepare fails without a reason', settings: { prepare: 'fail-bare' },
      message: 'Could not prepare the update.', calls: ['POST /update/prepare'] },
    { name: 'prepare answers with something that is not JSON', settings: { prepare: 'invalid' },
      message: 'Could not reach the dashboard backend.', calls: ['POST /update/prepare'] },
    { name: 'the backend is gone when the offer is tapped', beforeTap: { mode: 'down' },
      message: 'Could not reach the dashboard backend.', calls: [] },
  ];
  for (const { name, settings, beforeTap, message, calls: expectedCalls } of failedPrepareCases) {
    test(`tapping the offer ends in an error toast when ${name}`, async () => {
      await offerAndTap({ settings, beforeTap });
      const failed = { type: 'error', title: 'Update failed', message };
      await eventually(async () => (await dashboard.toasts()).length === 3, 'the error toast');
      await dashboard.time.advance(4 * TICK);
      await sleep(GRACE_MS);
      assert.deepEqual(await dashboard.toasts(), [offerFor(SHELL_VERSION), UPDATING, failed]);
      assert.deepEqual(await backendCalls(), ['GET /version', 'GET /update/self-status', ...expectedCalls],
        'no apply and no polling');
      assert.equal(dashboard.ended('GET /version'), 1);
      assert.equal(dashboard.loads, 1);
      assert.deepEqual(dashboard.errors, []);
    });
  }

  // After the apply, the backend reports `version` from poll `at` on; before
  // that it reports the old one, or is down while it restarts.
  const reloadCases = [
    { name: 'the same version', version: '4.11.13', at: 3 },
    { name: 'the same version with a "v"', version: 'v4.11.13', at: 2 },
    { name: 'a newer version', version: '4.12.0', at: 4 },
    { name: 'the new version after a restart', version: '4.11.13', at: 4, meanwhile: { mode: 'down' } },
    { name: 'the new version at once', version: '4.11.13', at: 1 },
  ];
  for (const { name, version, at, meanwhile } of reloadCases) {
    test(`reloads the page once "/version" reports ${name} (poll ${at})`, async () => {
      await offerAndTap();
      await eventually(async () => (await backendCalls()).includes('POST /update/apply'), 'the apply request');
      assert.deepEqual(await dashboard.toasts(), [offerFor(SHELL_VERSION), UPDATING]);
      if (meanwhile) await controlBackend(meanwhile);
      for (let poll = 1; poll < at; poll++) {
        await tick(poll);
        assert.equal(dashboard.loads, 1, `no reload after poll ${poll}`);
      }
      await controlBackend({ mode: 'up', version });
      const reloaded = dashboard.page.waitForEvent('load');
      await dashboard.time.advance(TICK);
      await reloaded;
      assert.equal(dashboard.loads, 2);
      assert.equal(dashboard.ended('GET /version'), 1 + at);
      const calls = await backendCalls();
      assert.deepEqual(calls.filter((call) => call !== 'GET /version'),
        ['GET /update/self-status', 'POST /update/prepare', 'POST /update/apply']);
      assert.deepEqual(dashboard.errors, []);
    });
  }

  const giveUpCases = [
    { name: 'the backend keeps the old version', meanwhile: null },
    { name: 'the backend never comes back', meanwhile: { mode: 'down' } },
  ];
  for (const { name, meanwhile } of giveUpCases) {
    test(`gives up at the 145th tick without reloading when ${name}`, async () => {
      await offerAndTap();
      await eventually(async () => (await backendCalls()).includes('POST /update/apply'), 'the apply request');
      if (meanwhile) await controlBackend(meanwhile);
      for (let poll = 1; poll <= 144; poll++) await tick(poll);
      assert.deepEqual(await dashboard.toasts(), [offerFor(SHELL_VERSION), UPDATING], 'still waiting after 144 polls');
      await dashboard.time.advance(TICK);
      await eventually(async () => (await dashboard.toasts()).length === 3, 'the give-up toast');
      // The backend comes back with the new version: too late, nothing polls any more.
      await controlBackend({ mode: 'up', version: SHELL_VERSION });
      await dashboard.time.advance(4 * TICK);
      await sleep(GRACE_MS);
      assert.deepEqual(await dashboard.toasts(), [offerFor(SHELL_VERSION), UPDATING, GAVE_UP]);
      assert.equal(dashboard.ended('GET /version'), 1 + 144);
      assert.equal(dashboard.loads, 1);
      assert.deepEqual(dashboard.errors, []);
    });
  }
});
