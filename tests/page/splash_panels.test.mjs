// The splash page in real Chromium under virtual time, probing the reference
// backend on an ephemeral loopback port: the install and the enable panel.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { TEXT } from './splash_texts.mjs';
import { SLACK, assertWithin, chromium, open } from './splash_suite.mjs';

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
