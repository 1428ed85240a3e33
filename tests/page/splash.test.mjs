// The splash page in real Chromium under virtual time, probing the reference
// backend on an ephemeral loopback port.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { Chromium, startDevBackend } from './support/index.mjs';
import { SplashServer, SplashSession } from './splash_fixture.mjs';
import { TEXT } from './splash_texts.mjs';

// How long after a threshold the page may take to show its message: the probe
// that notices runs every 500 ms, plus one step of the virtual clock.
const SLACK = 1000;

let chromium;
let splash;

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
async function open(t, { mode = 'down', setup, globals = {}, platform, viewport } = {}) {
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

function assertWithin(t, from, to, what) {
  assert.ok(t !== undefined, `${what} never happened`);
  assert.ok(t >= from && t < to, `${what} at ${t} ms, expected within [${from}, ${to})`);
}

function pings(backend) {
  return backend.requests.filter((request) => request.path === '/ping').length;
}

describe('the document', () => {
  test('has its elements, classes, ids and first texts in order, all inside one wrap', async (t) => {
    const { session } = await open(t);
    const shape = await session.page.evaluate(() => {
      const wraps = document.querySelectorAll('body > .wrap');
      const wrap = wraps[0];
      const summary = (el) => ({
        tag: el.tagName.toLowerCase(),
        cls: el.className,
        id: el.id,
        text: el.textContent,
        html: el.innerHTML,
        aria: el.getAttribute('aria-hidden'),
        type: el.getAttribute('type'),
      });
      return {
        lang: document.documentElement.lang,
        charset: document.characterSet,
        viewport: document.querySelector('meta[name="viewport"]')?.content,
        title: document.title,
        wraps: wraps.length,
        children: [...wrap.children].map(summary),
        panelChildren: [...document.getElementById('setup').children].map(summary),
        external: [...document.querySelectorAll('link, script[src], img, iframe, object, embed')].length,
      };
    });
    assert.equal(shape.lang, 'en');
    assert.equal(shape.charset, 'UTF-8');
    assert.equal(shape.viewport, 'width=device-width, initial-scale=1.0');
    assert.equal(shape.title, 'Orvex');
    assert.equal(shape.wraps, 1);
    assert.equal(shape.external, 0, 'the page must not load anything from outside');
    const wrap = shape.children.map(({ cls, id }) => [cls, id]);
    assert.deepEqual(wrap, [
      ['mark', ''],
      ['ring', ''],
      ['status', 'status'],
      ['hint', 'hint'],
      ['setup', 'setup'],
    ]);
    const [mark, ring, status, hint] = shape.children;
    assert.equal(mark.html, 'ORV<span>E</span>X');
    assert.equal(ring.aria, 'true');
    assert.equal(ring.text, '');
    assert.equal(status.text, TEXT.starting);
    assert.equal(hint.text, '');
    assert.deepEqual(
      shape.panelChildren.map(({ tag, cls, id, text, type }) => ({ tag, cls, id, text, type })),
      [
        { tag: 'div', cls: 'setup-title', id: 'setup-title', text: TEXT.installTitle, type: null },
        { tag: 'div', cls: 'setup-body', id: 'setup-body', text: TEXT.installBody, type: null },
        { tag: 'button', cls: 'setup-btn', id: 'setup-btn', text: TEXT.installButton, type: 'button' },
      ],
    );
    assert.equal(await session.panelShowing(), false);
  });

  test('looks as designed: colours, sizes and the safe centring of the column', async (t) => {
    const { session } = await open(t);
    const page = session.page;
    const style = (selector, properties) =>
      page.evaluate(
        ([sel, props]) => {
          const computed = getComputedStyle(document.querySelector(sel));
          return Object.fromEntries(props.map((p) => [p, computed.getPropertyValue(p)]));
        },
        [selector, properties],
      );
    const cases = [
      ['html', { 'background-color': 'rgb(7, 8, 8)', margin: '0px', overflow: 'hidden', 'color-scheme': 'dark' }],
      ['body', { 'background-color': 'rgb(7, 8, 8)', color: 'rgb(240, 243, 241)', margin: '0px',
        overflow: 'hidden', 'user-select': 'none', cursor: 'default', 'box-sizing': 'border-box' }],
      ['.wrap', { display: 'flex', 'flex-direction': 'column', 'align-items': 'center', gap: '28px',
        padding: '24px', 'overflow-y': 'auto', 'justify-content': 'safe center', height: '720px' }],
      ['.mark', { 'font-size': '44px', 'font-weight': '800', 'text-transform': 'uppercase' }],
      ['.mark span', { color: 'rgb(30, 215, 96)' }],
      ['.ring', { width: '46px', height: '46px', 'border-top-color': 'rgb(30, 215, 96)',
        'border-right-color': 'rgba(255, 255, 255, 0.14)', 'border-top-width': '3px', 'border-radius': '50%',
        'animation-duration': '0.9s', 'animation-timing-function': 'linear', 'animation-iteration-count': 'infinite' }],
      ['.status', { 'font-size': '14px', color: 'rgba(240, 243, 241, 0.62)', 'min-height': '16.8px' }],
      ['.hint', { 'font-size': '12px', color: 'rgba(240, 243, 241, 0.34)', 'text-align': 'center', 'line-height': '18px' }],
      ['.setup', { display: 'none' }],
      ['.setup-title', { 'font-size': '15px', 'font-weight': '600', color: 'rgba(240, 243, 241, 0.86)' }],
      ['.setup-body', { 'font-size': '12px', color: 'rgba(240, 243, 241, 0.42)', 'text-align': 'center',
        'line-height': '19.2px' }],
      ['.setup-btn', { 'font-size': '14px', 'font-weight': '600', color: 'rgb(7, 8, 8)',
        'background-color': 'rgb(30, 215, 96)', 'border-top-style': 'none', 'border-top-left-radius': '999px',
        padding: '11px 26px', cursor: 'pointer' }],
    ];
    for (const [selector, expected] of cases) {
      assert.deepEqual(await style(selector, Object.keys(expected)), expected, selector);
    }
    const gradient = (await style('.wrap', ['background-image']))['background-image'];
    assert.match(gradient, /radial-gradient\(1200px 480px at 50% -10%, rgba\(30, 215, 96, 0\.1\), (rgba\(0, 0, 0, 0\)|transparent) 60%\)/);
    assert.match(gradient, /radial-gradient\(900px 400px at 50% 120%, rgba\(30, 215, 96, 0\.06\), (rgba\(0, 0, 0, 0\)|transparent) 60%\)/);
    // The wordmark scales with the width between 28 and 44 pixels.
    await page.setViewportSize({ width: 640, height: 240 });
    assert.equal((await style('.mark', ['font-size']))['font-size'], '32px');
    await page.setViewportSize({ width: 400, height: 240 });
    assert.equal((await style('.mark', ['font-size']))['font-size'], '28px');

    // The panel and its button states.
    await session.setGlobal('__ORVEX_TASK_DISABLED__', true);
    await session.time.until(() => session.panelShowing(), { maxMs: 2000, what: 'the panel' });
    assert.deepEqual(await style('.setup', ['display', 'flex-direction', 'align-items', 'gap']), {
      display: 'flex', 'flex-direction': 'column', 'align-items': 'center', gap: '14px',
    });
    // Widths in "ch" come back in pixels: compare with the element's own "0".
    for (const [selector, chars] of [['.hint', 44], ['.setup', 52]]) {
      const [maxWidth, ch] = await page.evaluate((sel) => {
        const el = document.querySelector(sel);
        const zero = document.createElement('span');
        zero.style.cssText = 'position:absolute;visibility:hidden;width:1ch';
        el.append(zero);
        const width = zero.getBoundingClientRect().width;
        zero.remove();
        return [parseFloat(getComputedStyle(el).maxWidth), width];
      }, selector);
      // Layout rounds the one-"0" span to 1/64 px; a wrong width is off by many pixels.
      assert.ok(Math.abs(maxWidth - chars * ch) < 1, `${selector} at most ${chars}ch: ${maxWidth}px for ch=${ch}px`);
    }
    await page.hover('#setup-btn');
    assert.equal((await style('.setup-btn', ['background-color']))['background-color'], 'rgb(41, 224, 107)');
    await session.clickButton();
    assert.deepEqual(await style('.setup-btn', ['background-color', 'color', 'cursor']), {
      'background-color': 'rgba(240, 243, 241, 0.16)', color: 'rgba(240, 243, 241, 0.5)', cursor: 'default',
    });
  });

  test('keeps the spinner still for a user who prefers reduced motion', async (t) => {
    const backend = await startDevBackend({ port: 0, mode: 'down' });
    t.after(() => backend.close());
    for (const [reducedMotion, expected] of [['reduce', 'none'], ['no-preference', 'ring-turn']]) {
      const page = await chromium.newPage({ reducedMotion });
      t.after(() => page.context().close());
      await page.addInitScript((port) => { window.__ORVEX_PORT__ = port; }, backend.port);
      await page.goto(splash.url);
      const name = await page.evaluate(() => getComputedStyle(document.querySelector('.ring')).animationName);
      assert.equal(name, expected, `reduced motion: ${reducedMotion}`);
    }
  });

  test('asks only the backend port for "/ping" and loads nothing else', async (t) => {
    const { session, backend } = await open(t);
    const urls = [];
    session.page.on('request', (request) => urls.push(request.url()));
    await session.time.advance(5000);
    assert.ok(urls.length >= 5, `expected a probe about every 500 ms, saw ${urls.length}`);
    assert.deepEqual([...new Set(urls)], [`http://127.0.0.1:${backend.port}/ping`]);
    assert.deepEqual(chromium.desktopHelperCalls(), []);
    assert.deepEqual(chromium.blockedRequests(), []);
  });
});

describe('the backend port', () => {
  // The default port must not be bound by a real server here: requests to it are
  // answered from inside the browser instead.
  const cases = [
    { name: 'no port global', globals: {} },
    { name: 'a port global of 0', globals: { __ORVEX_PORT__: 0 } },
    { name: 'an empty port global', globals: { __ORVEX_PORT__: '' } },
  ];
  for (const { name, globals } of cases) {
    test(`falls back to 3030 with ${name}, for the probe and the hand-over`, async (t) => {
      const session = await SplashSession.open(chromium, splash, {
        globals,
        beforeLoad: (page) =>
          page.route('http://127.0.0.1:3030/**', (route) =>
            route.fulfill({ status: 200, contentType: 'text/html', body: '<title>stand-in dashboard</title>' }),
          ),
      });
      t.after(() => session.close());
      await session.time.until(() => session.page.url() === 'http://127.0.0.1:3030/', {
        maxMs: 5000,
        what: 'the hand-over to port 3030',
      });
      assert.equal(await session.page.title(), 'stand-in dashboard');
    });
  }

  // The shell refuses the hand-over while a program of another user holds the
  // port and tells the page so: it keeps waiting, says why, probes on and
  // hands over once the port is ours again.
  test('keeps waiting when the shell says another user holds the port', async (t) => {
    const { session, backend } = await open(t, { mode: 'up' });
    const dashboard = `http://127.0.0.1:${backend.port}/`;
    let refuse = true;
    let refused = 0;
    await session.page.route(dashboard, (route) => {
      if (!refuse || route.request().resourceType() !== 'document') return route.continue();
      refused += 1;
      return route.abort('aborted');
    });
    await session.time.until(() => refused === 1, { maxMs: 5000, what: 'the first hand-over' });
    await session.page.evaluate(`try{if(typeof window.__orvexPortHeld==='function')window.__orvexPortHeld(${backend.port});}catch(e){}`);
    const hint = await session.page.textContent('#hint');
    assert.equal(
      hint,
      `Port ${backend.port} is held by another user of this computer. Still waiting for your own Orvex service…`,
    );
    assert.equal(await session.page.textContent('#status'), 'Waiting for the Orvex service…');
    const before = pings(backend);
    await session.time.until(() => refused === 2, { maxMs: 8000, what: 'a second hand-over' });
    assert.ok(pings(backend) > before, 'it probed again');
    refuse = false;
    await session.page.evaluate(`window.__orvexPortHeld(${backend.port})`);
    await session.time.until(() => session.onDashboard(backend), { maxMs: 8000, what: 'the hand-over' });
  });

  test('probes the port the shell set', async (t) => {
    const { session, backend } = await open(t, { mode: 'up' });
    await session.time.until(() => session.onDashboard(backend), { maxMs: 5000, what: 'the hand-over' });
    assert.equal(session.page.url(), `http://127.0.0.1:${backend.port}/`);
  });
});

describe('waiting without a panel', () => {
  const cases = [
    { name: 'when the build cannot offer setup', setup: undefined, globals: {} },
    { name: 'when setup is unavailable, even with the backend reported absent', setup: false,
      globals: { __ORVEX_BACKEND_ABSENT__: true } },
    { name: 'when the setup flag is only truthy, not true', setup: 'true', globals: {} },
  ];
  for (const { name, setup, globals } of cases) {
    test(`shows the 3 s, 10 s and 60 s messages once each ${name}`, async (t) => {
      const { session, backend } = await open(t, { setup, globals, platform: 'Linux x86_64' });
      await session.time.advanceTo(65000);
      await session.flush();

      const early = session.events.filter((event) => event.t < 3000);
      assert.deepEqual(early, [], 'nothing changes before 3 s');
      const waiting = session.timesSet('status', TEXT.waiting);
      const slow = session.timesSet('hint', TEXT.slow);
      const stuck = session.timesSet('hint', TEXT.stuck('INSTALL.sh'));
      assert.equal(waiting.length, 1, 'the 3 s message once');
      assert.equal(slow.length, 1, 'the 10 s message once');
      assert.equal(stuck.length, 1, 'the 60 s message once');
      assertWithin(waiting[0], 3000, 3000 + SLACK, 'the 3 s message');
      assertWithin(slow[0], 10000, 10000 + SLACK, 'the 10 s message');
      assertWithin(stuck[0], 60000, 60000 + SLACK, 'the 60 s message');
      assert.equal(session.texts('status').length, 1, 'no other status text');
      assert.equal(session.texts('hint').length, 2, 'no other hint text');
      assert.equal(session.panelShownAt(), undefined, 'no panel');
      assert.ok(pings(backend) === 0, 'the backend was down: nothing reached it');
      assert.equal(session.page.url(), session.splashUrl);
    });
  }

  const platforms = [
    { platform: 'Win32', installer: 'INSTALL.bat' },
    { platform: 'MacIntel', installer: 'INSTALL.command' },
    { platform: 'macOS', installer: 'INSTALL.command' },
    { platform: 'Linux x86_64', installer: 'INSTALL.sh' },
    { platform: '', installer: 'INSTALL.sh' },
    { platform: 'Mac on Windows', installer: 'INSTALL.command' },
  ];
  for (const { platform, installer } of platforms) {
    test(`names ${installer} in the 60 s hint on platform "${platform}"`, async (t) => {
      const { session } = await open(t, { platform });
      await session.time.advance(1000);
      // Jump most of the way; the thresholds are wall-clock, so the next refusals
      // see the time that passed.
      await session.page.clock.fastForward(59000);
      await session.time.advance(2000);
      assert.equal((await session.state()).hint, TEXT.stuck(installer));
    });
  }
});

describe('the install panel', () => {
  test('appears at 20 s when setup is available, and no message is shown under it', async (t) => {
    const { session } = await open(t, { setup: true });
    await session.time.advanceTo(70000);
    await session.flush();

    assertWithin(session.panelShownAt(), 20000, 20000 + SLACK, 'the install panel');
    const shownAt = session.panelShownAt();
    assert.deepEqual(session.timesSet('status', TEXT.oneMoreStep).length, 1);
    assertWithin(session.timesSet('status', TEXT.oneMoreStep)[0], shownAt, shownAt + 1, 'the status "One more step"');
    // The hint said the 10 s message before; the panel clears it.
    assert.equal(session.timesSet('hint', TEXT.slow).length, 1);
    assert.equal(session.timesSet('hint', '').length, 1);
    const later = session.events.filter((event) => event.t > shownAt && (event.id === 'status' || event.id === 'hint'));
    assert.deepEqual(later, [], 'no message under the panel, the 60 s hint included');
    const state = await session.state();
    assert.deepEqual(
      { title: state.title, body: state.body, button: state.button, disabled: state.disabled, panel: state.panel },
      { title: TEXT.installTitle, body: TEXT.installBody, button: TEXT.installButton, disabled: false, panel: true },
    );
    assert.equal(session.navigation.seen.length, 0, 'nothing is sent before the button is pressed');
  });

  const absentCases = [
    { name: 'from the start', absentAt: 0, expectWaiting: false },
    { name: 'at 5 s', absentAt: 5000, expectWaiting: true },
  ];
  for (const { name, absentAt, expectWaiting } of absentCases) {
    test(`appears on the first refusal after the backend is reported absent ${name}`, async (t) => {
      const { session } = await open(t, {
        setup: true,
        globals: absentAt === 0 ? { __ORVEX_BACKEND_ABSENT__: true } : {},
      });
      if (absentAt > 0) {
        await session.time.advanceTo(absentAt);
        assert.equal(await session.panelShowing(), false);
        await session.setGlobal('__ORVEX_BACKEND_ABSENT__', true);
      }
      await session.time.advanceTo(15000);
      await session.flush();
      assertWithin(session.panelShownAt(), absentAt, absentAt + SLACK, 'the install panel');
      assert.equal(session.timesSet('status', TEXT.waiting).length, expectWaiting ? 1 : 0);
      assert.equal(session.timesSet('hint', TEXT.slow).length, 0, 'the panel came before 10 s');
      assert.equal((await session.state()).title, TEXT.installTitle);
    });
  }

  test('sends "orvex-setup:run" on a press, keeps the page, and hands the button back after 30 s', async (t) => {
    const { session } = await open(t, { setup: true, globals: { __ORVEX_BACKEND_ABSENT__: true } });
    await session.time.until(() => session.panelShowing(), { maxMs: 2000, what: 'the panel' });
    await session.time.advance(1000);
    const pressedAt = await session.clickButton();
    await session.navigation.waitFor('orvex-setup:run');

    let state = await session.state();
    assert.equal(state.url, session.splashUrl, 'the page stays');
    assert.deepEqual(
      { button: state.button, body: state.body, disabled: state.disabled },
      { button: TEXT.installStartedButton, body: TEXT.installStartedBody, disabled: true },
    );
    await session.time.advanceTo(pressedAt + 29500);
    assert.equal((await session.state()).disabled, true, 'still disabled before 30 s');
    await session.time.advanceTo(pressedAt + 32000);
    await session.flush();
    const enabledAgain = session.events.filter((e) => e.id === 'setup-btn' && e.kind === 'disabled' && !e.value);
    assert.equal(enabledAgain.length, 1);
    assertWithin(enabledAgain[0].t, pressedAt + 30000, pressedAt + 30000 + SLACK, 're-arming');
    state = await session.state();
    assert.deepEqual(
      { button: state.button, body: state.body, title: state.title, disabled: state.disabled },
      { button: TEXT.installRearmButton, body: TEXT.installRearmBody, title: TEXT.installTitle, disabled: false },
    );
    assert.deepEqual(session.navigation.commands(), ['orvex-setup:run'], 'one command per press');
    assert.deepEqual(chromium.desktopHelperCalls(), []);

    // A second press sends the command again and disables the button again.
    await session.clickButton();
    await session.time.advance(1000);
    assert.deepEqual(session.navigation.commands(), ['orvex-setup:run', 'orvex-setup:run']);
    assert.equal((await session.state()).button, TEXT.installStartedButton);
  });
});

describe('the enable panel', () => {
  const cases = [
    { name: 'when setup is unavailable', setup: undefined, globals: {}, disabledAt: 4000, installFirst: false },
    { name: 'replacing the install panel', setup: true, globals: { __ORVEX_BACKEND_ABSENT__: true },
      disabledAt: 5000, installFirst: true },
  ];
  for (const { name, setup, globals, disabledAt, installFirst } of cases) {
    test(`appears when the task is reported switched off, ${name}`, async (t) => {
      const { session } = await open(t, { setup, globals });
      await session.time.advanceTo(disabledAt);
      assert.equal(await session.panelShowing(), installFirst);
      await session.setGlobal('__ORVEX_TASK_DISABLED__', true);
      await session.time.advance(SLACK);
      await session.time.advance(20000);
      await session.flush();
      const titles = session.texts('setup-title').map((e) => e.value);
      assert.deepEqual(titles, installFirst ? [TEXT.installTitle, TEXT.enableTitle] : [TEXT.enableTitle]);
      const enableAt = session.timesSet('setup-title', TEXT.enableTitle)[0];
      assertWithin(enableAt, disabledAt, disabledAt + SLACK, 'the enable panel');
      const state = await session.state();
      assert.deepEqual(state, {
        url: session.splashUrl,
        status: TEXT.oneMoreStep,
        hint: '',
        panel: true,
        title: TEXT.enableTitle,
        body: TEXT.enableBody,
        button: TEXT.enableButton,
        disabled: false,
      });
      // The install offer at 20 s does not take the panel back.
      assert.equal(session.timesSet('setup-title', TEXT.installTitle).length, installFirst ? 1 : 0);
    });
  }

  test('says why switching on failed, and says it again after "Try again" while the refusal stands', async (t) => {
    const { session } = await open(t, { globals: { __ORVEX_TASK_DISABLED__: true } });
    await session.time.until(() => session.panelShowing(), { maxMs: 2000, what: 'the panel' });
    await session.time.advance(1000);
    await session.clickButton();
    await session.navigation.waitFor('orvex-setup:enable-task');
    let state = await session.state();
    assert.deepEqual(
      { button: state.button, body: state.body, disabled: state.disabled, url: state.url },
      { button: TEXT.enablingButton, body: TEXT.enablingBody, disabled: true, url: session.splashUrl },
    );

    await session.time.advance(2000);
    assert.equal((await session.state()).button, TEXT.enablingButton, 'no failure text without the flag');
    await session.setGlobal('__ORVEX_TASK_ENABLE_FAILED__', true);
    await session.time.advance(SLACK);
    state = await session.state();
    assert.deepEqual(
      { button: state.button, body: state.body, disabled: state.disabled, title: state.title },
      { button: TEXT.enableFailedButton, body: TEXT.enableFailedBody, disabled: false, title: TEXT.enableTitle },
    );
    await session.time.advance(3000);
    await session.flush();
    assert.equal(session.timesSet('setup-body', TEXT.enableFailedBody).length, 1, 'said once while latched');

    await session.clickButton();
    assert.equal((await session.state()).button, TEXT.enablingButton);
    await session.time.advance(SLACK);
    state = await session.state();
    assert.deepEqual(
      { button: state.button, body: state.body, disabled: state.disabled },
      { button: TEXT.enableFailedButton, body: TEXT.enableFailedBody, disabled: false },
    );
    assert.deepEqual(session.navigation.commands(), ['orvex-setup:enable-task', 'orvex-setup:enable-task']);
  });

  test('hands the button back 30 s after a press with its own words', async (t) => {
    const { session } = await open(t, { setup: true, globals: { __ORVEX_TASK_DISABLED__: true } });
    await session.time.until(() => session.panelShowing(), { maxMs: 2000, what: 'the panel' });
    await session.time.advance(500);
    const pressedAt = await session.clickButton();
    await session.navigation.waitFor('orvex-setup:enable-task');
    await session.time.advanceTo(pressedAt + 29500);
    assert.equal((await session.state()).disabled, true);
    await session.time.advanceTo(pressedAt + 32000);
    await session.flush();
    const enabledAgain = session.events.filter((e) => e.id === 'setup-btn' && e.kind === 'disabled' && !e.value);
    assert.equal(enabledAgain.length, 1);
    assertWithin(enabledAgain[0].t, pressedAt + 30000, pressedAt + 30000 + SLACK, 're-arming');
    const state = await session.state();
    assert.deepEqual(
      { button: state.button, body: state.body, title: state.title },
      { button: TEXT.enableRearmButton, body: TEXT.enableRearmBody, title: TEXT.enableTitle },
    );
    assert.deepEqual(session.navigation.commands(), ['orvex-setup:enable-task']);
  });
});

describe('the hand-over', () => {
  test('happens after two answers in a row, replacing the splash in the history', async (t) => {
    const { session, backend } = await open(t, { mode: 'up' });
    const historyOnSplash = await session.page.evaluate(() => history.length);
    await session.time.until(() => session.onDashboard(backend), { maxMs: 5000, what: 'the hand-over' });
    await session.flush();
    assert.deepEqual(
      backend.requests.map((request) => request.path),
      ['/ping', '/ping', '/'],
    );
    assert.deepEqual(session.timesSet('status', TEXT.loading).length, 1);
    assert.equal(await session.page.title(), 'Orvex dev dashboard');
    assert.equal(await session.page.evaluate(() => history.length), historyOnSplash, 'the splash is not in the history');
    assert.deepEqual(session.navigation.seen, []);
  });

  test('does not happen for a backend that answers once and then refuses', async (t) => {
    const { session, backend } = await open(t, { mode: 'once' });
    for (const at of [4000, 8000]) {
      await session.time.advanceTo(at);
      await backend.set({ mode: 'once' });
    }
    await session.time.advanceTo(12000);
    assert.equal(pings(backend), 3, 'three single answers');
    assert.equal(session.page.url(), session.splashUrl, 'single answers never hand over');
    assert.equal(await session.page.evaluate(() => okStreak), 0, 'the streak restarts');
    await session.flush();
    assert.equal(session.timesSet('status', TEXT.loading).length, 0);

    await backend.set({ mode: 'up' });
    const handedAt = await session.time.until(() => session.onDashboard(backend), {
      maxMs: 16000,
      what: 'the hand-over',
    });
    assert.ok(handedAt >= 12000);
  });

  const panelCases = [
    { name: 'the install panel', setup: true, globals: { __ORVEX_BACKEND_ABSENT__: true }, title: TEXT.installTitle },
    { name: 'the enable panel', setup: false, globals: { __ORVEX_TASK_DISABLED__: true }, title: TEXT.enableTitle },
    { name: 'the install panel after a press', setup: true, globals: { __ORVEX_BACKEND_ABSENT__: true },
      title: TEXT.installTitle, press: true },
  ];
  for (const { name, setup, globals, title, press } of panelCases) {
    test(`still happens while ${name} shows`, async (t) => {
      const { session, backend } = await open(t, { setup, globals });
      await session.time.until(() => session.panelShowing(), { maxMs: 2000, what: 'the panel' });
      if (press) await session.clickButton();
      await session.time.advanceTo(6000);
      assert.equal((await session.state()).title, title);
      await backend.set({ mode: 'up' });
      // Two answers in a row take a few probe rounds; maxMs is the elapsed time, not a span.
      await session.time.until(() => session.onDashboard(backend), { maxMs: 14000, what: 'the hand-over' });
      await session.flush();
      assert.equal(session.timesSet('status', TEXT.loading).length, 1);
      assert.equal(await session.page.title(), 'Orvex dev dashboard');
    });
  }
});

describe('a backend that accepts and never answers', () => {
  test('does not stall the messages or the panel: each probe gives up after 5 s', async (t) => {
    const { session, backend } = await open(t, { mode: 'hang', setup: true });
    await session.time.advanceTo(4900);
    await session.flush();
    assert.deepEqual(session.events, [], 'the first probe is still waiting');
    await session.time.advanceTo(24000);
    await session.flush();
    // Probes start at 0, 5.5, 11 and 16.5 s and each is given up 5 s later.
    assertWithin(session.timesSet('status', TEXT.waiting)[0], 5000, 5000 + SLACK, 'the 3 s message');
    assertWithin(session.timesSet('hint', TEXT.slow)[0], 10000, 11000 + SLACK, 'the 10 s message');
    assertWithin(session.panelShownAt(), 20000, 21500 + SLACK, 'the install panel');
    assert.ok(pings(backend) >= 4, `the probes kept coming: ${pings(backend)}`);

    await backend.set({ mode: 'up' });
    await session.time.until(() => session.onDashboard(backend), { maxMs: 34000, what: 'the hand-over' });
  });
});
