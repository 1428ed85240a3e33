// The splash page's layout on the kiosk screen and in a small ordinary window:
// the column is centred when it fits and starts at the top when it does not, so
// the panel and its button stay reachable. Leaves screenshots in
// build/screenshots (or $ORVEX_SCREENSHOT_DIR) for a person to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { Chromium, SCREENSHOT_DIR, startDevBackend } from './support/index.mjs';
import { SplashServer, SplashSession } from './splash_fixture.mjs';
import { TEXT } from './splash_texts.mjs';

let chromium;
let splash;

before(async () => {
  chromium = await Chromium.launch();
  splash = await SplashServer.start();
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
});

after(async () => {
  await splash?.close();
  await chromium?.close();
});

function measure(page) {
  return page.evaluate(() => {
    const wrap = document.querySelector('.wrap');
    const rect = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return { top: r.top, bottom: r.bottom, left: r.left, right: r.right };
    };
    const panelShowing = document.getElementById('setup').classList.contains('show');
    return {
      clientHeight: wrap.clientHeight,
      scrollHeight: wrap.scrollHeight,
      clientWidth: wrap.clientWidth,
      scrollWidth: wrap.scrollWidth,
      mark: rect('.mark'),
      // Layout size: the turning spinner's bounding box grows with its rotation.
      ring: [document.querySelector('.ring').offsetWidth, document.querySelector('.ring').offsetHeight],
      last: rect(panelShowing ? '#setup' : '#hint'),
      button: rect('#setup-btn'),
      panel: rect('#setup'),
    };
  });
}

const cases = [
  { name: 'splash-2560x720-waiting', viewport: { width: 2560, height: 720 }, panel: false, fits: true },
  { name: 'splash-2560x720-panel', viewport: { width: 2560, height: 720 }, panel: true, fits: true },
  { name: 'splash-640x240-panel', viewport: { width: 640, height: 240 }, panel: true, fits: false },
];

for (const { name, viewport, panel, fits } of cases) {
  test(`${name}: ${fits ? 'centred' : 'starts at the top and scrolls to the button'}`, async (t) => {
    const backend = await startDevBackend({ port: 0, mode: 'down' });
    const globals = { __ORVEX_PORT__: backend.port };
    if (panel) Object.assign(globals, { __ORVEX_SETUP_AVAILABLE__: true, __ORVEX_BACKEND_ABSENT__: true });
    const session = await SplashSession.open(chromium, splash, { globals, viewport });
    t.after(async () => {
      await session.close();
      await backend.close();
    });
    if (panel) await session.time.until(() => session.panelShowing(), { maxMs: 2000, what: 'the panel' });
    else await session.time.advanceTo(11000);
    const state = await session.state();
    assert.equal(state.panel, panel);
    if (!panel) assert.equal(state.hint, TEXT.slow);

    const m = await measure(session.page);
    assert.ok(m.scrollWidth <= m.clientWidth, 'nothing sticks out sideways');
    assert.ok(m.mark.top >= 24 - 0.5, `the wordmark is in view at the top (${m.mark.top})`);
    assert.deepEqual(m.ring, [46, 46], 'the spinner stays a 46px circle');
    if (fits) {
      assert.ok(m.scrollHeight <= m.clientHeight, 'the column fits');
      const above = m.mark.top;
      const below = m.clientHeight - m.last.bottom;
      assert.ok(Math.abs(above - below) <= 2, `centred: ${above} above, ${below} below`);
    } else {
      assert.ok(m.scrollHeight > m.clientHeight, 'the panel makes the column overflow');
      assert.ok(Math.abs(m.mark.top - 24) <= 0.5, `the column starts at the top padding (${m.mark.top})`);
    }
    await session.page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}.png`), animations: 'disabled' });

    if (panel) {
      await session.page.evaluate(() => {
        const wrap = document.querySelector('.wrap');
        wrap.scrollTop = wrap.scrollHeight;
      });
      const scrolled = await measure(session.page);
      assert.ok(scrolled.button.top >= 0 && scrolled.button.bottom <= viewport.height,
        `the button is reachable: ${scrolled.button.top}..${scrolled.button.bottom} of ${viewport.height}`);
      assert.ok(scrolled.panel.left >= 0 && scrolled.panel.right <= viewport.width);
      if (!fits) {
        await session.page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}-scrolled.png`), animations: 'disabled' });
      }
      await session.page.click('#setup-btn');
      await session.navigation.waitFor('orvex-setup:run');
    }
  });
}
