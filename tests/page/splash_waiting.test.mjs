// The splash page in real Chromium under virtual time, probing the reference
// backend on an ephemeral loopback port: the messages while it waits, and a backend that never answers.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { TEXT } from './splash_texts.mjs';
import { SLACK, assertWithin, open, pings } from './splash_suite.mjs';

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
