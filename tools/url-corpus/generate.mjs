// Runs every corpus case through Node's built-in URL and writes what it
// sees, so that the C++ parser can be compared with it without Node.
//
//   node tools/url-corpus/generate.mjs [corpus.json] [fixture.json]
//
// Defaults: tests/unit/url/corpus.json -> tests/unit/url/node_url_fixture.json
// The corpus is a list of groups; a group's inputs are each parsed on their
// own and, when the group names bases, against every one of them.
//
// "node_deviations" lists the cases where this Node's URL departs from the
// WHATWG URL Standard, with the standard's result ("href" or "failure") and
// why. The fixture carries that result beside Node's as "standard"; the
// generator stops when a deviation is not in the corpus or when Node no
// longer deviates, so the list stays true.
import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const corpusPath = process.argv[2] ?? resolve(root, 'tests/unit/url/corpus.json');
const fixturePath = process.argv[3] ?? resolve(root, 'tests/unit/url/node_url_fixture.json');

const members = ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search', 'hash'];

function fail(message) {
  process.stderr.write(`generate.mjs: ${message}\n`);
  process.exit(1);
}

// Enough decoding to tell whether "xn--" was in the text as written.
function percentDecoded(text) {
  return text.replace(/%([0-9a-f]{2})/gi, (_, hex) => String.fromCharCode(parseInt(hex, 16)));
}

const corpus = JSON.parse(readFileSync(corpusPath, 'utf8'));
const deviations = new Map();
for (const deviation of corpus.node_deviations ?? []) {
  const key = JSON.stringify([deviation.input, deviation.base ?? null]);
  if (typeof deviation.why !== 'string' || (deviation.failure !== true) === (typeof deviation.href !== 'string')) {
    fail(`deviation ${key} needs "why" and either "href" or "failure": true`);
  }
  deviations.set(key, deviation);
}
const entries = [];
const seen = new Set();
for (const group of corpus.groups) {
  const bases = group.bases ?? [null];
  for (const base of bases) {
    if (base !== null && !URL.canParse(base)) fail(`group "${group.name}": base ${JSON.stringify(base)} does not parse`);
    for (const input of group.inputs) {
      const key = JSON.stringify([input, base]);
      if (seen.has(key)) fail(`group "${group.name}": ${key} is listed twice`);
      seen.add(key);
      const entry = { group: group.name, input };
      if (base !== null) entry.base = base;
      let url = null;
      try {
        url = base === null ? new URL(input) : new URL(input, base);
      } catch {
        url = null;
      }
      if (url === null) {
        entry.failure = true;
      } else {
        // The comparison covers ASCII hosts only: non-ASCII ones go through
        // the platform's IDNA conversion, which follows other rules.
        const written = [input, base ?? ''].map(percentDecoded).join(' ');
        if (/xn--/i.test(url.hostname) && !/xn--/i.test(written)) {
          fail(`${key} has a non-ASCII host (${url.hostname}); put it in the IDNA table instead`);
        }
        for (const member of members) entry[member] = url[member];
      }
      const deviation = deviations.get(key);
      if (deviation) {
        deviations.delete(key);
        const agrees = deviation.failure ? url === null : url !== null && url.href === deviation.href;
        if (agrees) fail(`${key}: Node now gives the standard's result; drop the deviation`);
        entry.standard = deviation.failure ? { failure: true } : { href: deviation.href };
        entry.why = deviation.why;
      }
      entries.push(entry);
    }
  }
}

for (const key of deviations.keys()) fail(`deviation ${key} is not a corpus case`);

const text = `{"node": "${process.versions.node.split('.')[0]}", "entries": [\n` +
  entries.map((entry) => JSON.stringify(entry)).join(',\n') + '\n]}\n';
writeFileSync(fixturePath, text);
process.stdout.write(`${entries.length} cases written to ${fixturePath}\n`);
