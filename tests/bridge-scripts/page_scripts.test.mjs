// Runs the texts printed by orvex-bridge in a stand-in page and checks what
// they do. Usage: ORVEX_BRIDGE=/path/to/orvex-bridge node --test page_scripts.test.mjs
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import vm from 'node:vm';

const bridge = process.env.ORVEX_BRIDGE;
if (!bridge) throw new Error('set ORVEX_BRIDGE to the orvex-bridge executable');

const printedTexts = new Map();
function printed(...args) {
  const key = JSON.stringify(args);
  if (!printedTexts.has(key)) printedTexts.set(key, execFileSync(bridge, args, { encoding: 'utf8' }));
  return printedTexts.get(key);
}

// A page: window is the global object; navigations are recorded.
function makePage(options = {}) {
  const listeners = [];
  const navigations = [];
  const opened = [];
  const page = {
    URL,
    console,
    listeners,
    navigations,
    opened,
    document: {
      addEventListener(type, fn, capture) {
        if (options.brokenDocument) throw new Error('no document yet');
        listeners.push({ type, fn, capture: capture === true });
      },
    },
  };
  const location = {
    _href: options.href ?? 'http://127.0.0.1:3030/',
    get href() {
      return this._href;
    },
    set href(value) {
      navigations.push(String(value));
    },
  };
  page.location = location;
  page.open = function (...args) {
    opened.push({ self: this, args });
    return 'page window';
  };
  if (options.hostileOpen) {
    Object.defineProperty(page, 'open', {
      get() {
        throw new Error('no open');
      },
    });
  }
  page.window = page;
  vm.createContext(page);
  return page;
}

// Objects made inside the page have the page's prototypes; compare them as data.
const plain = (value) => JSON.parse(JSON.stringify(value));

function run(page, script) {
  vm.runInContext(script, page);
}

function listener(page, type) {
  const found = page.listeners.filter((l) => l.type === type);
  assert.equal(found.length, 1, `one ${type} listener`);
  return found[0];
}

function click(page, anchor) {
  const event = {
    prevented: false,
    stopped: false,
    target: anchor === undefined ? {} : { closest: (selector) => (selector === 'a[href]' ? anchor : null) },
    preventDefault() {
      this.prevented = true;
    },
    stopPropagation() {
      this.stopped = true;
    },
  };
  listener(page, 'click').fn(event);
  return event;
}

const initArgs = ['init-script', '--port', '3031', '--builtin-host', 'app', '--setup-available', 'true',
  '--gpu-flag', '--force_low_power_gpu', '--placement', 'phone', '--self-update', 'false',
  '--displays', '[{"id":"\\\\\\\\.\\\\DISPLAY2","edge":true}]'];

test('the init script sets the globals and merges the capabilities', () => {
  const page = makePage();
  page.__ORVEX_NATIVE_CAPS__ = { stale: true };
  run(page, printed(...initArgs));
  assert.equal(page.__ORVEX_NATIVE__, true);
  assert.equal(page.__ORVEX_PORT__, 3031);
  assert.equal(page.__ORVEX_SETUP_AVAILABLE__, true);
  const caps = JSON.parse(JSON.stringify(page.__ORVEX_NATIVE_CAPS__));
  assert.deepEqual(caps, {
    homeGestureToggle: true,
    rdpToggle: true,
    shellVersion: '4.11.13',
    updateEvents: true,
    shellSelfUpdate: false,
    lowPowerGpu: true,
    displayPicker: true,
    twitchLogin: true,
    nativePageZoom: false,
    displays: [{ id: '\\\\.\\DISPLAY2', edge: true }],
    phoneMode: true,
  });
  assert.equal(listener(page, 'click').capture, true, 'clicks are seen in the capture phase');
  assert.equal(listener(page, 'keydown').capture, false, 'keys in the bubbling phase');
});

test('new-window links to outside addresses leave through a navigation', () => {
  const rows = [
    ['https://example.com/a', '_blank', true],
    ['http://example.com/', '_BLANK', true],
    ['https://example.com/', '_new', true],
    ['mailto:someone@example.com', '_blank', true],
    ['tel:+15551234567', '_blank', true],
    ['http://127.0.0.2/', '_blank', true],
    ['http://localhost./', '_blank', true],
    ['https://example.com/', '_self', false],
    ['https://example.com/', '', false],
    ['https://example.com/', undefined, false],
    ['https://example.com/', 'frame1', false],
    ['http://localhost:3030/x', '_blank', false],
    ['http://127.0.0.1:9/', '_blank', false],
    ['https://[::1]/', '_blank', false],
    ['http://app/index.html', '_blank', false],
    ['ftp://example.com/', '_blank', false],
    ['javascript:void(0)', '_blank', false],
    ['orvex-home:return', '_blank', false],
    ['http://exa mple.com:99999/', '_blank', false],
  ];
  for (const [href, target, external] of rows) {
    const page = makePage();
    run(page, printed(...initArgs));
    const event = click(page, { href, target });
    assert.equal(event.prevented, external, `${href} ${target}: prevented`);
    assert.equal(event.stopped, external, `${href} ${target}: stopped`);
    assert.deepEqual(page.navigations, external ? [href] : [], `${href} ${target}: navigation`);
  }
});

test('clicks without a link or without closest are left alone', () => {
  const page = makePage();
  run(page, printed(...initArgs));
  const noClosest = click(page, undefined);
  assert.equal(noClosest.prevented, false);
  const noLink = click(page, null);
  assert.equal(noLink.prevented, false);
  assert.deepEqual(page.navigations, []);
});

test('window.open sends outside addresses through the kiosk and keeps the page its own', () => {
  const page = makePage();
  run(page, printed(...initArgs));
  assert.equal(page.open('mailto:someone@example.com'), null);
  assert.equal(page.open('https://example.com/', '_blank'), null);
  assert.deepEqual(page.navigations, ['mailto:someone@example.com', 'https://example.com/']);
  assert.deepEqual(page.opened, []);

  assert.equal(page.open('/spotlight', 'search', 'width=10'), 'page window');
  assert.equal(page.open(), 'page window');
  assert.equal(page.opened.length, 2);
  assert.equal(page.opened[0].self, vm.runInContext('window', page), 'called with window as this');
  assert.deepEqual(page.opened[0].args, ['/spotlight', 'search', 'width=10']);
  assert.deepEqual(page.opened[1].args, []);
  assert.equal(page.navigations.length, 2);
});

test('a window.open of the page that throws reads as no window', () => {
  const page = makePage();
  page.open = () => {
    throw new Error('blocked');
  };
  run(page, printed(...initArgs));
  assert.equal(page.open('/spotlight'), null);
  assert.deepEqual(page.navigations, []);
});

test('F11 becomes the full-screen toggle and nothing else does', () => {
  const page = makePage();
  run(page, printed(...initArgs));
  const keydown = listener(page, 'keydown').fn;
  let prevented = 0;
  keydown({ key: 'F10', preventDefault: () => prevented++ });
  keydown({ key: 'f11', preventDefault: () => prevented++ });
  assert.equal(prevented, 0);
  keydown({ key: 'F11', preventDefault: () => prevented++ });
  assert.equal(prevented, 1);
  assert.deepEqual(page.navigations, ['orvex-fullscreen:toggle']);
});

test('a page without document or window.open still gets every global', () => {
  const page = makePage({ brokenDocument: true, hostileOpen: true });
  run(page, printed(...initArgs));
  assert.equal(page.__ORVEX_NATIVE__, true);
  assert.equal(page.__ORVEX_PORT__, 3031);
  assert.equal(page.__ORVEX_SETUP_AVAILABLE__, true);
  assert.equal(page.__ORVEX_NATIVE_CAPS__.homeGestureToggle, true);
  assert.equal(page.__ORVEX_NATIVE_CAPS__.phoneMode, true);
});

test('a hostile built-in host stays a string', () => {
  const page = makePage();
  run(page, printed('init-script', '--builtin-host', 'x"];window.pwned=1;//'));
  assert.equal(page.pwned, undefined);
  // The rest of the script still runs.
  assert.equal(click(page, { href: 'https://example.com/', target: '_blank' }).prevented, true);
  assert.equal(page.__ORVEX_PORT__, 3030);
});

// --- callbacks ---------------------------------------------------------

function timers(page) {
  const pending = [];
  let nextId = 1;
  page.setTimeout = (fn, ms) => {
    pending.push({ id: nextId, fn, ms, every: false });
    return nextId++;
  };
  page.setInterval = (fn, ms) => {
    pending.push({ id: nextId, fn, ms, every: true });
    return nextId++;
  };
  page.clearInterval = (id) => {
    const index = pending.findIndex((t) => t.id === id);
    if (index >= 0) pending.splice(index, 1);
  };
  return {
    pending,
    // Runs the earliest timer once.
    tick() {
      const timer = pending.shift();
      if (!timer) return false;
      if (timer.every) pending.push(timer);
      timer.fn();
      return timer;
    },
  };
}

test('the update prompt waits for its callback up to 50 more looks', () => {
  for (const [definedAfter, delivered] of [[0, true], [15, true], [49, true], [50, false]]) {
    const page = makePage();
    const clock = timers(page);
    const seen = [];
    run(page, printed('update-prompt', '4.12.0'));
    let looks = 0;
    while (looks < definedAfter && clock.tick()) looks++;
    if (looks === definedAfter) page.OrvexNative = { showUpdatePrompt: (v) => seen.push(v) };
    while (clock.tick());
    assert.deepEqual(seen, delivered ? ['4.12.0'] : [], `callback after ${definedAfter} retries`);
    for (const t of clock.pending) assert.equal(t.ms, 200);
  }
});

test('an update event that throws in the page is not retried', () => {
  const page = makePage();
  const clock = timers(page);
  let calls = 0;
  page.OrvexNative = {
    onShellUpdateEvent: (e) => {
      calls++;
      assert.deepEqual(JSON.parse(JSON.stringify(e)), { phase: 'downloading', received: 1, total: 2 });
      throw new Error('page bug');
    },
  };
  run(page, printed('update-event', '{"total":2,"phase":"downloading","received":1}'));
  assert.equal(calls, 1);
  assert.equal(clock.pending.length, 0);
});

test('the display script merges first, then calls the page', () => {
  const page = makePage();
  page.__ORVEX_NATIVE_CAPS__ = { homeGestureToggle: true, displays: [] };
  const seen = [];
  page.OrvexNative = { onDisplaysChanged: (s) => seen.push(page.__ORVEX_NATIVE_CAPS__.display.placement) };
  run(page, printed('display', '{"displays":[{"id":"a"}],"display":{"placement":"auto"}}'));
  assert.deepEqual(seen, ['auto']);
  assert.equal(page.__ORVEX_NATIVE_CAPS__.homeGestureToggle, true);
  assert.equal(page.__ORVEX_NATIVE_CAPS__.displays[0].id, 'a');

  const bare = makePage();
  run(bare, printed('display', '{"display":{}}'));
  assert.deepEqual(JSON.parse(JSON.stringify(bare.__ORVEX_NATIVE_CAPS__)), { display: {} });
});

test('the login event reaches window listeners', () => {
  const page = makePage();
  const fired = [];
  page.CustomEvent = class {
    constructor(type) {
      this.type = type;
    }
  };
  page.dispatchEvent = (event) => fired.push(event.type);
  run(page, printed('login-event'));
  assert.deepEqual(fired, ['orvex:twitch-login']);
  run(makePage(), printed('login-event')); // no dispatchEvent: no error escapes
});

// --- legacy rescue ------------------------------------------------------

// A backend: route -> reply (an object, a function of the request, or an Error).
function rescuePage(routes, options = {}) {
  const page = makePage();
  const clock = timers(page);
  const requests = [];
  const toasts = [];
  let reloads = 0;
  page.location.reload = () => reloads++;
  page.fetch = (path, init) => {
    requests.push({ path, init });
    let reply = routes[path];
    if (typeof reply === 'function') reply = reply(init);
    if (reply instanceof Error || reply === undefined) return Promise.reject(reply ?? new Error('offline'));
    return Promise.resolve({
      json: () => (reply === 'not json' ? Promise.reject(new SyntaxError('not json')) : Promise.resolve(reply)),
    });
  };
  if (!options.noToast) {
    page.OrvexToast = {
      show(o) {
        toasts.push(o);
        if (options.throwingToast) throw new Error('toast bug');
      },
    };
  }
  return { page, clock, requests, toasts, reloads: () => reloads };
}

const settle = async () => {
  for (let i = 0; i < 10; i++) await new Promise((r) => setImmediate(r));
};

test('the rescue offers the dashboard update only when the shell is newer', async () => {
  const rows = [
    ['4.11.13', '4.11.12', true],
    ['4.11.13', '4.10.99', true],
    ['4.11.13', '3.99.99', true],
    ['4.11.13', 'v4.11.12', true],
    ['v4.11.13', '4.11.12', true],
    ['4.11.13', 'abc', true],
    ['4.11.13', '4.11', true],
    ['4.11.13', '4.11.13', false],
    ['4.11.13', 'v4.11.13', false],
    ['V4.11.13', '4.11.13', false],
    ['4.11.13', '4.11.13.9', false],
    ['4.11.13', '4.11.14', false],
    ['4.11.13', '5.0.0', false],
    ['4.11.13', '4.12.0-beta', false],
    ['4.11.13', '', false],
  ];
  for (const [shell, backend, offered] of rows) {
    const r = rescuePage({ '/version': { version: backend }, '/update/self-status': { supported: true } });
    run(r.page, printed('legacy-rescue', shell));
    await settle();
    assert.equal(r.toasts.length, offered ? 1 : 0, `shell ${shell}, backend ${backend}`);
    if (offered) {
      const t = r.toasts[0];
      assert.equal(t.type, 'info');
      assert.equal(t.duration, 0);
      assert.equal(t.title, 'Dashboard update available');
      assert.equal(t.message, `Tap to install the latest dashboard (v${shell.replace(/^[vV]/, '')}).`);
      assert.equal(typeof t.onClick, 'function');
    }
    assert.equal(r.page.__orvexLegacyRescue, true);
  }
});

test('the rescue stays away from dashboards that update themselves and from documents it ran in', async () => {
  const routes = { '/version': { version: '1.0.0' }, '/update/self-status': { supported: true } };
  const own = rescuePage(routes);
  own.page.OrvexUpdate = { nativeOrchestrate() {} };
  run(own.page, printed('legacy-rescue', '4.11.13'));
  await settle();
  assert.deepEqual(own.requests, []);
  assert.equal(own.page.__orvexLegacyRescue, undefined);

  const twice = rescuePage(routes);
  run(twice.page, printed('legacy-rescue', '4.11.13'));
  run(twice.page, printed('legacy-rescue', '4.11.13'));
  await settle();
  assert.equal(twice.requests.filter((q) => q.path === '/version').length, 1);
  assert.equal(twice.toasts.length, 1);

  const notAFunction = rescuePage(routes);
  notAFunction.page.OrvexUpdate = { nativeOrchestrate: true };
  run(notAFunction.page, printed('legacy-rescue', '4.11.13'));
  await settle();
  assert.equal(notAFunction.toasts.length, 1);
});

test('the rescue ends silently when the backend cannot say', async () => {
  const rows = [
    { '/version': new Error('offline') },
    { '/version': 'not json' },
    { '/version': {} },
    { '/version': null },
    { '/version': { version: '1.0.0' }, '/update/self-status': { supported: false } },
    { '/version': { version: '1.0.0' }, '/update/self-status': {} },
    { '/version': { version: '1.0.0' }, '/update/self-status': new Error('offline') },
    { '/version': { version: '1.0.0' }, '/update/self-status': 'not json' },
  ];
  for (const routes of rows) {
    const r = rescuePage(routes);
    run(r.page, printed('legacy-rescue', '4.11.13'));
    await settle();
    assert.deepEqual(r.toasts, [], JSON.stringify(routes));
  }
});

async function offerAndTap(routes, options) {
  const r = rescuePage({ '/version': { version: '1.0.0' }, '/update/self-status': { supported: true }, ...routes },
    options);
  run(r.page, printed('legacy-rescue', '4.11.13'));
  await settle();
  assert.equal(r.toasts.length, 1);
  r.toasts[0].onClick();
  await settle();
  return r;
}

test('tapping prepares, applies, polls and reloads once the new dashboard answers', async () => {
  let polls = 0;
  const r = await offerAndTap({
    '/update/prepare': (init) => {
      assert.equal(init.method, 'POST');
      return { ok: true };
    },
    '/update/apply': new Error('the backend restarts'),
    '/version': (init) => {
      if (!init) return { version: '1.0.0' };
      assert.equal(init.cache, 'no-store');
      polls++;
      return polls < 3 ? new Error('restarting') : { version: 'v4.11.13' };
    },
  });
  assert.deepEqual(plain(r.toasts[1]), {
    type: 'info',
    title: 'Updating the dashboard\u2026',
    message: 'The page reloads by itself when it is done.',
  });
  assert.deepEqual(r.requests.slice(2).map((q) => [q.path, q.init?.method]),
    [['/update/prepare', 'POST'], ['/update/apply', 'POST']]);
  assert.equal(r.clock.pending.length, 1);
  assert.equal(r.clock.pending[0].ms, 2500);
  for (let i = 0; i < 3; i++) {
    r.clock.tick();
    await settle();
  }
  assert.equal(polls, 3);
  assert.equal(r.reloads(), 1);
  assert.equal(r.clock.pending.length, 0, 'polling stops');
  assert.equal(r.toasts.length, 2);
});

test('the poll gives up at the 145th tick without reloading', async () => {
  let polls = 0;
  const r = await offerAndTap({
    '/update/prepare': { ok: true },
    '/update/apply': {},
    '/version': (init) => {
      if (init) polls++;
      return { version: '1.0.0' };
    },
  });
  for (let i = 0; i < 144; i++) {
    r.clock.tick();
    await settle();
  }
  assert.equal(polls, 144);
  assert.equal(r.toasts.length, 2);
  r.clock.tick();
  await settle();
  assert.equal(polls, 144);
  assert.equal(r.reloads(), 0);
  assert.equal(r.clock.pending.length, 0);
  assert.deepEqual(plain(r.toasts[2]), {
    type: 'error',
    title: 'Update failed',
    message: 'The dashboard update did not complete and the previous version is still running. Restart the app to try again.',
  });
});

test('a prepare that fails says why', async () => {
  const rows = [
    [{ ok: false, error: 'disk full' }, 'Could not prepare the update (disk full).'],
    [{ ok: false }, 'Could not prepare the update.'],
    [{}, 'Could not prepare the update.'],
    [null, 'Could not prepare the update.'],
    [new Error('offline'), 'Could not reach the dashboard backend.'],
    ['not json', 'Could not reach the dashboard backend.'],
  ];
  for (const [reply, message] of rows) {
    const r = await offerAndTap({ '/update/prepare': () => reply });
    assert.deepEqual(plain(r.toasts[2]), { type: 'error', title: 'Update failed', message }, JSON.stringify(reply));
    assert.equal(r.requests.some((q) => q.path === '/update/apply'), false);
    assert.equal(r.clock.pending.length, 0);
  }
});

test('a toast that throws, or none at all, breaks nothing', async () => {
  const r = await offerAndTap({ '/update/prepare': { ok: true }, '/update/apply': {} }, { throwingToast: true });
  assert.equal(r.toasts.length, 2);
  assert.equal(r.clock.pending.length, 1, 'still polling');

  const quiet = rescuePage({ '/version': { version: '1.0.0' }, '/update/self-status': { supported: true } },
    { noToast: true });
  run(quiet.page, printed('legacy-rescue', '4.11.13'));
  await settle();
  assert.equal(quiet.page.__orvexLegacyRescue, true);
});

test('the tool refuses what it cannot print', () => {
  const rows = [
    [[], 2],
    [['bogus'], 2],
    [['update-prompt'], 2],
    [['update-event', '[1]'], 2],
    [['update-event', '{'], 2],
    [['display', '"x"'], 2],
    [['init-script', '--port', '65536'], 2],
    [['init-script', '--port', '-1'], 2],
    [['init-script', '--gpu-flag', '--other'], 2],
    [['init-script', '--placement', 'Phone'], 2],
    [['init-script', '--displays', '{}'], 2],
    [['init-script', '--setup-available', 'yes'], 2],
    [['init-script', '--port'], 2],
    [['init-script', '--port', '1', '--port', '2'], 2],
    [['url'], 2],
    [['url', 'x', '--bogus', 'y'], 2],
    [['login-event', 'extra'], 2],
    [['--help'], 0],
  ];
  for (const [args, status] of rows) {
    let code = 0;
    try {
      execFileSync(bridge, args, { stdio: 'pipe' });
    } catch (error) {
      code = error.status;
      assert.match(String(error.stderr), /^orvex-bridge: .+\n\nusage: /, args.join(' '));
    }
    assert.equal(code, status, args.join(' '));
  }
});

test('url prints the WHATWG members and the decision', () => {
  const rows = [
    ['http://0x7f.1:3030/a?b#c', { href: 'http://127.0.0.1:3030/a?b#c', protocol: 'http:', hostname: '127.0.0.1',
      port: '3030', pathname: '/a', search: '?b', hash: '#c', decision: 'allow' }],
    ['HTTPS://Example.COM', { href: 'https://example.com/', protocol: 'https:', hostname: 'example.com', port: '',
      pathname: '/', search: '', hash: '', decision: 'hand-off', hand_off: 'https://example.com/' }],
    ['file:///etc/passwd', { href: 'file:///etc/passwd', protocol: 'file:', hostname: '', port: '',
      pathname: '/etc/passwd', search: '', hash: '', decision: 'refuse' }],
    ['http://[::1', { failure: true, decision: 'refuse' }],
  ];
  for (const [input, expected] of rows) {
    const out = JSON.parse(printed('url', input));
    assert.deepEqual(out, expected, input);
    if (!expected.failure) {
      const node = new URL(input);
      for (const key of ['href', 'protocol', 'hostname', 'port', 'pathname', 'search', 'hash']) {
        assert.equal(out[key], node[key], `${input} ${key} as Node reads it`);
      }
    }
  }
  const command = JSON.parse(printed('url', 'orvex-display:screen?id=%5C%5C.%5CDISPLAY2&fullscreen=0'));
  assert.deepEqual(command.command, {
    scheme: 'orvex-display',
    action: 'display',
    calls: [{ name: 'display_screen', arguments: { id: '\\\\.\\DISPLAY2', fullscreen: false }, thread: 'new' }],
  });
  const relative = JSON.parse(printed('url', '../x?y', '--base', 'http://localhost:3030/a/b/c'));
  assert.equal(relative.href, 'http://localhost:3030/a/x?y');
  assert.equal(relative.decision, 'allow');
  const builtin = JSON.parse(printed('url', 'shell://here/index.html', '--builtin-scheme', 'shell'));
  assert.equal(builtin.decision, 'allow');
});
