// The splash page in real Chromium under virtual time, probing the reference
// backend on an ephemeral loopback port: the hand-over to the dashboard.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { TEXT } from './splash_texts.mjs';
import { open, pings } from './splash_suite.mjs';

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
