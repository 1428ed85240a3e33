// Virtual time for a page: Playwright's fake clock, paused, and moved on in small
// steps. One big step would play only a couple of probe rounds, because every
// round waits on a real request that cannot settle inside one call. Before each
// step the page's requests are given a moment of real time to settle, so that a
// refused or answered request is handled at the virtual time it was sent; a
// request still open after hangAfterMs of real time counts as hanging and no
// longer holds the clock back. That limit is generous: on a busy machine a
// loopback answer can take more than a second, and taking it for a hang lets
// the clock run ahead of the page.
//
// The browser's request events reach Node late on a loaded machine: a fetch a
// timer started inside one step could still be unknown here when the next
// step begins, and the clock would run on while the page waits for its
// answer. So the page also counts its own fetches, from the call until its
// handlers have run, and a step waits for those as well.

export const DEFAULT_START = Date.UTC(2026, 2, 1, 8, 0, 0);

const PENDING = '__orvexPendingFetches';

// Runs in the page before its own scripts: every fetch is listed under an id
// (unique across documents) until it settles. The listing's reactions are
// attached first, so they run just before the page's own handlers, in the
// same microtask checkpoint; a later evaluate sees the handlers done.
function countFetches(name) {
  const original = window.fetch;
  if (typeof original !== 'function') return;
  const pending = new Set();
  const documentToken = Math.random().toString(36).slice(2);
  let next = 0;
  Object.defineProperty(window, name, { value: () => [...pending], enumerable: false });
  window.fetch = function fetch(...args) {
    const id = `${documentToken}:${next++}`;
    pending.add(id);
    let request;
    try {
      request = original.apply(this, args);
    } catch (e) {
      pending.delete(id);
      throw e;
    }
    const done = () => pending.delete(id);
    request.then(done, done);
    return request;
  };
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export class VirtualTime {
  // Call before the page is loaded: the clock then starts at `start` for the
  // first document and carries into the next ones.
  static async install(page, { start = DEFAULT_START, step = 100, hangAfterMs = 5000 } = {}) {
    // The clock runs from install until it is paused: start it early enough that
    // pausing at `start` is never a step into the past.
    await page.addInitScript(countFetches, PENDING);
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
    this.fetchSeenAt = new Map();
    page.on('request', (request) => this.inFlight.set(request, Date.now()));
    page.on('requestfinished', (request) => this.inFlight.delete(request));
    page.on('requestfailed', (request) => this.inFlight.delete(request));
  }

  async pageFetches() {
    try {
      return await this.page.evaluate((name) => (typeof window[name] === 'function' ? window[name]() : []), PENDING);
    } catch {
      return []; // the document is being replaced; its requests are in inFlight
    }
  }

  async settle() {
    for (;;) {
      const now = Date.now();
      const young = (sentAt) => now - sentAt < this.hangAfterMs;
      let waiting = [...this.inFlight.values()].some(young);
      if (!waiting) {
        for (const id of await this.pageFetches()) {
          if (!this.fetchSeenAt.has(id)) this.fetchSeenAt.set(id, now);
          if (young(this.fetchSeenAt.get(id))) waiting = true;
        }
      }
      if (!waiting) return;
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
