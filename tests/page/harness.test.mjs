// The page-test harness itself: what later page tests rely on when they judge
// the shell's scripts by it.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import {
  Chromium,
  NavigationStandIn,
  VirtualTime,
  addMainFrameInitScript,
  serveStatic,
} from './support/index.mjs';

const PAGE = `<!doctype html><title>start</title>
<a id="link" href="">link</a>
<iframe src="/frame.html"></iframe>
<script>window.__state = 'kept';</script>`;

let chromium;
let server;

before(async () => {
  chromium = await Chromium.launch();
  server = await serveStatic({
    '/start.html': { body: PAGE, type: 'text/html' },
    '/next.html': { body: '<!doctype html><title>next</title>', type: 'text/html' },
    '/frame.html': { body: '<!doctype html><title>frame</title>', type: 'text/html' },
  });
});

after(async () => {
  await server?.close();
  await chromium?.close();
});

async function openStart(t) {
  const page = await chromium.newPage();
  t.after(() => page.context().close());
  const navigation = await NavigationStandIn.install(page);
  await page.goto(server.url('/start.html'));
  return { page, navigation };
}

describe('the navigation stand-in', () => {
  const refused = [
    { how: 'location.href', target: 'orvex-home:return', url: 'orvex-home:return', kind: 'command' },
    { how: 'location.assign', target: 'orvex-display:screen?id=a b&fullscreen=1',
      url: 'orvex-display:screen?id=a%20b&fullscreen=1', kind: 'command' },
    { how: 'location.replace', target: 'ORVEX-UPDATE:', url: 'orvex-update:', kind: 'command' },
    { how: 'a link click', target: 'orvex-fullscreen:toggle', url: 'orvex-fullscreen:toggle', kind: 'command' },
    { how: 'location.href', target: 'orvex-hme:return', url: 'orvex-hme:return', kind: 'external' },
    { how: 'location.href', target: 'https://lanterbrook.com/orvex/download',
      url: 'https://lanterbrook.com/orvex/download', kind: 'external' },
    { how: 'a link click', target: 'mailto:someone@lanterbrook.com', url: 'mailto:someone@lanterbrook.com', kind: 'external' },
  ];
  for (const { how, target, url, kind } of refused) {
    test(`refuses ${target} sent by ${how}, reports it as ${kind} and keeps the page`, async (t) => {
      const { page, navigation } = await openStart(t);
      if (how === 'a link click') {
        await page.evaluate((href) => document.getElementById('link').setAttribute('href', href), target);
        await page.click('#link');
      } else {
        await page.evaluate(([h, u]) => {
          if (h === 'location.href') location.href = u;
          else if (h === 'location.assign') location.assign(u);
          else location.replace(u);
        }, [how, target]);
      }
      assert.deepEqual(await navigation.waitFor(url), { url, kind });
      assert.equal(await page.evaluate(() => window.__state), 'kept');
      assert.equal(page.url(), server.url('/start.html'));
      assert.deepEqual(navigation.seen, [{ url, kind }]);
      assert.deepEqual(chromium.desktopHelperCalls(), []);
    });
  }

  const allowed = [
    ['http on 127.0.0.1', () => server.url('/next.html')],
    ['http on localhost', () => `http://localhost:${server.port}/next.html`],
    ['about:blank', () => 'about:blank'],
  ];
  for (const [name, target] of allowed) {
    test(`lets ${name} through`, async (t) => {
      const { page, navigation } = await openStart(t);
      await Promise.all([page.waitForURL(target()), page.evaluate((u) => { location.href = u; }, target())]);
      assert.deepEqual(navigation.seen, []);
    });
  }

  test('watches the main frame only', async (t) => {
    // A frame's command navigation is not the stand-in's: a browser of its own
    // keeps whatever Chromium then does away from the other tests.
    const own = await Chromium.launch();
    t.after(() => own.close());
    const page = await own.newPage();
    const navigation = await NavigationStandIn.install(page);
    await page.goto(server.url('/start.html'));
    const frame = page.frames().find((f) => f.url().endsWith('/frame.html'));
    await frame.evaluate(() => { location.href = 'orvex-home:return'; });
    await page.evaluate(() => { location.href = 'orvex-cursor:x'; });
    await navigation.waitFor('orvex-cursor:x');
    assert.deepEqual(navigation.commands(), ['orvex-cursor:x']);
  });
});

describe('the loopback guard', () => {
  test('stops any request that would leave 127.0.0.1, and lists it', async (t) => {
    const page = await chromium.newPage();
    t.after(() => page.context().close());
    await page.goto(server.url('/next.html'));
    const outcome = await page.evaluate(async () => {
      try {
        await fetch('https://lanterbrook.com/orvex/download', { mode: 'no-cors' });
        return 'answered';
      } catch (e) {
        return 'refused';
      }
    });
    assert.equal(outcome, 'refused');
    assert.deepEqual(chromium.blockedRequests(), ['https://lanterbrook.com/orvex/download']);
  });
});

describe('main-frame init scripts', () => {
  test('run before the page in every top-level document and never in a frame', async (t) => {
    const page = await chromium.newPage();
    t.after(() => page.context().close());
    await addMainFrameInitScript(page, 'var __ranIn = (window.__ranIn || 0) + 1; window.__early = document.readyState;');
    await page.goto(server.url('/start.html'));
    assert.deepEqual(await page.evaluate(() => [window.__ranIn, window.__early]), [1, 'loading']);
    const frame = page.frames().find((f) => f.url().endsWith('/frame.html'));
    assert.equal(await frame.evaluate(() => window.__ranIn), undefined);
    await page.goto(server.url('/next.html'));
    assert.equal(await page.evaluate(() => window.__ranIn), 1);
  });
});

describe('virtual time', () => {
  test('stands still until moved, then fires each timer at its own time', async (t) => {
    const page = await chromium.newPage();
    t.after(() => page.context().close());
    const time = await VirtualTime.install(page);
    await page.goto(server.url('/next.html'));
    await page.evaluate((start) => {
      window.__fired = [];
      for (const delay of [250, 1000, 1000, 4990]) setTimeout(() => window.__fired.push(Date.now() - start), delay);
    }, time.start);
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.deepEqual(await page.evaluate(() => window.__fired), [], 'real time does not move it');
    await time.advance(1000);
    assert.deepEqual(await page.evaluate(() => window.__fired), [250, 1000, 1000]);
    const at = await time.until(() => page.evaluate(() => window.__fired.length === 4), { maxMs: 10000 });
    assert.equal(at, 5000, 'until stops at the first step where the condition holds');
    await assert.rejects(time.until(async () => false, { maxMs: 5500, what: 'never' }), /never did not hold within 5500 ms/);
  });

  test('holds still while a fetch a timer started is unanswered, until the page has handled the answer', async (t) => {
    const page = await chromium.newPage();
    t.after(() => page.context().close());
    const time = await VirtualTime.install(page);
    // The answer comes after 400 ms of real time: four steps' worth of chances
    // for the clock to run ahead of the page.
    await page.route('**/slow', async (route) => {
      await new Promise((resolve) => setTimeout(resolve, 400));
      await route.fulfill({ status: 200, body: 'late' });
    });
    await page.goto(server.url('/next.html'));
    await page.evaluate((start) => {
      window.__handled = [];
      const round = () =>
        fetch('/slow')
          .then((answer) => answer.text())
          .then(() => window.__handled.push(Date.now() - start));
      setTimeout(round, 100);
      setTimeout(round, 1000);
    }, time.start);
    await time.advance(2000);
    assert.deepEqual(await page.evaluate(() => window.__handled), [100, 1000]);
  });
});
