// The reference backend's pages in Chromium: the dashboard honours the page
// contract and sends every shell command; the search overlay page sends its own.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';

import { COMMAND_SCHEMES, Chromium, NavigationStandIn, startDevBackend } from './support/index.mjs';

let chromium;
let backend;

before(async () => {
  chromium = await Chromium.launch();
  backend = await startDevBackend({ port: 0 });
});

after(async () => {
  await backend?.close();
  await chromium?.close();
});

async function openPage(t, pathname, { viewport } = {}) {
  const page = await chromium.newPage(viewport ? { viewport } : {});
  t.after(() => page.context().close());
  const navigation = await NavigationStandIn.install(page);
  await page.goto(`${backend.url.slice(0, -1)}${pathname}`);
  return { page, navigation };
}

function received(page) {
  return page.$$eval('#received li', (items) =>
    items.map((item) => ({ kind: item.dataset.kind, value: item.querySelector('pre').textContent })),
  );
}

describe('the dev dashboard', () => {
  const buttons = [
    ['Go home (bubble)', 'orvex-home:'],
    ['Return', 'orvex-home:return'],
    ['Hide on remote desktop: on', 'orvex-home:rdp-on'],
    ['Home gesture: on', 'orvex-home:gesture-on'],
    ['Automatic', 'orvex-display:auto'],
    ['Phone', 'orvex-display:phone'],
    ['Phone now', 'orvex-display:phone?now=1'],
    ['Full screen on', 'orvex-display:fullscreen?on=1'],
    ['Toggle full screen (F11)', 'orvex-fullscreen:toggle'],
    ['Search overlay', 'orvex-app:spotlight-open'],
    ['Streaming sign-in', 'orvex-app:twitch-login'],
    ['Restart the shell', 'orvex-app:restart'],
    ['Install shell update', 'orvex-update:'],
    ['Give the pointer back', 'orvex-cursor:restore'],
    ['Run the installer', 'orvex-setup:run'],
    ['Re-enable the logon task', 'orvex-setup:enable-task'],
    ['type-start', 'orvex-focus:type-start'],
    ['type-end', 'orvex-focus:type-end'],
    ['A game is running', 'orvex-focus:guard-on'],
    ['The game closed', 'orvex-focus:guard-off'],
  ];

  test('has a button for every command scheme, and each press sends its command and keeps the page', async (t) => {
    const { page, navigation } = await openPage(t, '/');
    await page.evaluate(() => { window.__stillHere = true; });
    for (const [label, command] of buttons) {
      await page.getByRole('button', { name: label, exact: true }).click();
      await navigation.waitFor(command);
    }
    assert.deepEqual(navigation.commands(), buttons.map(([, command]) => command));
    const schemes = new Set(navigation.commands().map((url) => url.slice(0, url.indexOf(':'))));
    assert.deepEqual([...schemes].sort(), [...COMMAND_SCHEMES].sort());
    assert.equal(await page.evaluate(() => window.__stillHere), true, 'the page kept its state');
    assert.equal(page.url(), backend.url);
  });

  test('chooses a screen from the ones the shell reported, with the id encoded', async (t) => {
    const { page, navigation } = await openPage(t, '/');
    const displays = [
      { id: '\\\\.\\DISPLAY1', label: 'Display 1 \u2014 1920\u00d71080', width: 1920, height: 1080, scale: 1, primary: true, edge: false },
      { id: 'fp:2560x720@1+-720,0', label: 'Display 2 \u2014 2560\u00d7720', width: 2560, height: 720, scale: 1, primary: false, edge: true },
    ];
    await page.evaluate((list) => window.OrvexNative.onDisplaysChanged({ displays: list, display: { mode: 'auto' } }), displays);
    const options = await page.$$eval('#screen option', (items) => items.map((o) => [o.value, o.textContent]));
    assert.deepEqual(options, [
      ['\\\\.\\DISPLAY1', 'Display 1 \u2014 1920\u00d71080 (primary)'],
      ['fp:2560x720@1+-720,0', 'Display 2 \u2014 2560\u00d7720 (Edge)'],
    ]);
    const cases = [
      { value: displays[0].id, fullscreen: true, url: 'orvex-display:screen?id=%5C%5C.%5CDISPLAY1&fullscreen=1' },
      { value: displays[1].id, fullscreen: false, url: 'orvex-display:screen?id=fp%3A2560x720%401%2B-720%2C0&fullscreen=0' },
    ];
    for (const { value, fullscreen, url } of cases) {
      await page.selectOption('#screen', value);
      await page.setChecked('#screen-fullscreen', fullscreen);
      await page.click('#choose-screen');
      await navigation.waitFor(url);
    }
    const [first] = await received(page);
    assert.equal(first.kind, 'onDisplaysChanged');
    assert.deepEqual(JSON.parse(first.value).displays, displays);
  });

  test('shows what every hook receives', async (t) => {
    const { page, navigation } = await openPage(t, '/');
    await page.evaluate(() => {
      window.OrvexNative.showUpdatePrompt('4.12.0');
      window.OrvexNative.onShellUpdateEvent({ phase: 'downloading', percent: 40 });
      window.dispatchEvent(new CustomEvent('orvex:twitch-login'));
    });
    const items = await received(page);
    assert.deepEqual(items.map((item) => item.kind), ['orvex:twitch-login', 'onShellUpdateEvent', 'showUpdatePrompt']);
    assert.deepEqual(JSON.parse(items[1].value), { phase: 'downloading', percent: 40 });
    assert.equal(JSON.parse(items[2].value), '4.12.0');
    // The update offer sends the update command.
    await page.getByRole('button', { name: 'Install shell 4.12.0' }).click();
    await navigation.waitFor('orvex-update:');
  });

  test('shows toasts: a tappable one stays until tapped and runs its handler', async (t) => {
    const { page } = await openPage(t, '/');
    await page.clock.install();
    await page.evaluate(() => {
      window.__tapped = 0;
      window.OrvexToast.show({ type: 'info', duration: 0, title: 'Dashboard update available',
        message: 'Tap to install', onClick: () => { window.__tapped += 1; } });
      window.OrvexToast.show({ type: 'error', duration: 3000, title: 'Update failed', message: 'No.' });
    });
    const toasts = () => page.$$eval('.toast', (items) => items.map((item) => [item.dataset.type, item.querySelector('.toast-title').textContent]));
    assert.deepEqual(await toasts(), [['info', 'Dashboard update available'], ['error', 'Update failed']]);
    await page.clock.runFor(3500);
    assert.deepEqual(await toasts(), [['info', 'Dashboard update available']], 'the timed one is gone');
    await page.clock.runFor(60000);
    assert.equal((await toasts()).length, 1, 'the tappable one stays');
    await page.click('.toast');
    assert.equal(await page.evaluate(() => window.__tapped), 1);
    assert.deepEqual(await toasts(), []);
  });

  test('defines OrvexUpdate.nativeOrchestrate only when asked to', async (t) => {
    const { page } = await openPage(t, '/');
    assert.equal(await page.evaluate(() => typeof window.OrvexUpdate), 'undefined');
    await backend.set({ nativeOrchestrate: true });
    t.after(() => backend.set({ nativeOrchestrate: false }));
    await page.reload();
    assert.equal(await page.evaluate(() => typeof window.OrvexUpdate.nativeOrchestrate), 'function');
  });

  test('sends type-start and type-end as its text field gains and loses focus', async (t) => {
    const { page, navigation } = await openPage(t, '/');
    await page.focus('#typing');
    await navigation.waitFor('orvex-focus:type-start');
    await page.evaluate(() => document.getElementById('typing').blur());
    await navigation.waitFor('orvex-focus:type-end');
    assert.deepEqual(navigation.commands(), ['orvex-focus:type-start', 'orvex-focus:type-end']);
  });

  test('shows only a return button when collapsed into the home bubble', async (t) => {
    const { page, navigation } = await openPage(t, '/', { viewport: { width: 84, height: 84 } });
    assert.equal(await page.isVisible('.page'), false);
    await page.click('.bubble');
    await navigation.waitFor('orvex-home:return');
    await page.setViewportSize({ width: 2560, height: 720 });
    assert.equal(await page.isVisible('.bubble'), false);
    assert.equal(await page.isVisible('.page'), true);
  });
});

describe('the search overlay page', () => {
  test('has a .spotlight element and sends the overlay commands', async (t) => {
    const { page, navigation } = await openPage(t, '/spotlight?frameless=1', { viewport: { width: 680, height: 64 } });
    assert.equal(await page.locator('.spotlight').count(), 1);
    for (const [label, command] of [
      ['Expand', 'orvex-app:spotlight-expand'],
      ['Collapse', 'orvex-app:spotlight-collapse'],
      ['Close', 'orvex-app:spotlight-close'],
    ]) {
      await page.getByRole('button', { name: label, exact: true }).click();
      await navigation.waitFor(command);
    }
    await page.fill('#query', 'weather');
    await page.keyboard.press('Escape');
    assert.deepEqual(navigation.commands(), [
      'orvex-app:spotlight-expand',
      'orvex-app:spotlight-collapse',
      'orvex-app:spotlight-close',
      'orvex-app:spotlight-expand',
      'orvex-app:spotlight-close',
    ]);
  });
});
