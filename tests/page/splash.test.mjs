// The splash page in real Chromium under virtual time, probing the reference
// backend on an ephemeral loopback port: the document and the backend port it probes.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { startDevBackend } from './support/index.mjs';
import { SplashSession } from './splash_fixture.mjs';
import { TEXT } from './splash_texts.mjs';
import { chromium, open, pings, splash } from './splash_suite.mjs';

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
