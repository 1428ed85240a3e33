// Virtual time for a page: Playwright's fake clock, paused, and moved on in small
// steps. One big step would play only a couple of probe rounds, because every
// round waits on a real request that cannot settle inside one call. Before each
// step the page's requests are given a moment of real time to settle, so that a
// refused or answered request is handled at the virtual time it was sent; a
// request still open after hangAfterMs of real time counts as hanging and no
// longer holds the clock back. That limit is generous: on a busy machine a
// loopback answer can take more than a second, and taking it for a hang lets
// the clock run ahead of the page.

export const DEFAULT_START = Date.UTC(2026, 2, 1, 8, 0, 0);

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export class VirtualTime {
  // Call before the page is loaded: the clock then starts at `start` for the
  // first document and carries into the next ones.
  static async install(page, { start = DEFAULT_START, step = 100, hangAfterMs = 5000 } = {}) {
    // The clock runs from install until it is paused: start it early enough that
    // pausing at `start` is never a step into the past.
    await page.clock.install({ time: start - 60000 });
    await page.clock.pauseAt(start);
    return new VirtualTime(page, start, step, hangAfterMs);
  }

  constructor(page, start, step, hangAfterMs) {
    this.page = page;
    this.start = start;
    this.step = step;
    this.hangAfterMs = hangAfterMs;
    this.elapsed = 0;
    this.inFlight = new Map();
    page.on('request', (request) => this.inFlight.set(request, Date.now()));
    page.on('requestfinished', (request) => this.inFlight.delete(request));
    page.on('requestfailed', (request) => this.inFlight.delete(request));
  }

  async settle() {
    for (;;) {
      const now = Date.now();
      const young = [...this.inFlight.values()].some((sentAt) => now - sentAt < this.hangAfterMs);
      if (!young) return;
      await sleep(2);
    }
  }

  // Moves the clock on by ms, firing every timer that falls due on the way.
  async advance(ms) {
    const target = this.elapsed + ms;
    while (this.elapsed < target) {
      await this.settle();
      const step = Math.min(this.step, target - this.elapsed);
      await this.page.clock.runFor(step);
      this.elapsed += step;
    }
  }

  async advanceTo(elapsed) {
    if (elapsed > this.elapsed) await this.advance(elapsed - this.elapsed);
  }

  // Steps until condition() (run in Node, may be async) holds; returns the elapsed
  // virtual time then. Throws when it still does not hold at maxMs.
  async until(condition, { maxMs, what = 'the condition' }) {
    for (;;) {
      if (await condition()) return this.elapsed;
      if (this.elapsed >= maxMs) throw new Error(`${what} did not hold within ${maxMs} ms of virtual time`);
      await this.advance(Math.min(this.step, maxMs - this.elapsed));
    }
  }
}
