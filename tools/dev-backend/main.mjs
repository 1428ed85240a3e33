#!/usr/bin/env node
// Command line of the reference backend. See docs/dev-backend.md.
import { parseArgs } from 'node:util';
import { DEFAULT_PORT, MODES, PREPARE_OUTCOMES, parsePort, startControlServer, startDevBackend } from './server.mjs';

const USAGE = `usage: node tools/dev-backend/main.mjs [options]

  --port N                 backend port (default: ORVEX_PORT, else ${DEFAULT_PORT}; 0 picks a free one)
  --control-port N         port of the control endpoint (default: 0, a free one)
  --mode MODE              ${MODES.join(' | ')} (default: up)
  --backend-version V      what "/version" reports (default: 4.11.13)
  --apply-version V        what "/version" reports after "/update/apply" (default: 4.11.13)
  --apply-delay-ms N       how long after "/update/apply" the new version appears (default: 0)
  --prepare OUTCOME        ${PREPARE_OUTCOMES.join(' | ')} (default: ok)
  --prepare-error TEXT     the "error" of a failing prepare
  --self-update-unsupported
                           "/update/self-status" answers {"supported": false}
  --native-orchestrate     the dashboard defines OrvexUpdate.nativeOrchestrate
  -h, --help               this text

Everything listens on 127.0.0.1 only. Change the behaviour while it runs with
  curl -X POST -d '{"mode":"down"}' http://127.0.0.1:<control-port>/__control
`;

function fail(message) {
  process.stderr.write(`dev-backend: ${message}\n\n${USAGE}`);
  process.exit(2);
}

function portOption(text, name) {
  const port = parsePort(text);
  if (port === null) fail(`${name} must be a number from 0 to 65535, not "${text}"`);
  return port;
}

let parsed;
try {
  parsed = parseArgs({
    options: {
      port: { type: 'string' },
      'control-port': { type: 'string' },
      mode: { type: 'string' },
      'backend-version': { type: 'string' },
      'apply-version': { type: 'string' },
      'apply-delay-ms': { type: 'string' },
      prepare: { type: 'string' },
      'prepare-error': { type: 'string' },
      'self-update-unsupported': { type: 'boolean' },
      'native-orchestrate': { type: 'boolean' },
      help: { type: 'boolean', short: 'h' },
    },
    strict: true,
  }).values;
} catch (error) {
  fail(error.message);
}
if (parsed.help) {
  process.stdout.write(USAGE);
  process.exit(0);
}

let port = DEFAULT_PORT;
if (parsed.port !== undefined) port = portOption(parsed.port, '--port');
else if (process.env.ORVEX_PORT !== undefined) port = parsePort(process.env.ORVEX_PORT) ?? DEFAULT_PORT;
const controlPort = parsed['control-port'] === undefined ? 0 : portOption(parsed['control-port'], '--control-port');

const settings = {};
if (parsed.mode !== undefined) settings.mode = parsed.mode;
if (parsed['backend-version'] !== undefined) settings.version = parsed['backend-version'];
if (parsed['apply-version'] !== undefined) settings.applyVersion = parsed['apply-version'];
if (parsed['apply-delay-ms'] !== undefined) {
  if (!/^[0-9]+$/.test(parsed['apply-delay-ms'])) fail('--apply-delay-ms must be a whole number');
  settings.applyDelayMs = Number(parsed['apply-delay-ms']);
}
if (parsed.prepare !== undefined) settings.prepare = parsed.prepare;
if (parsed['prepare-error'] !== undefined) settings.prepareError = parsed['prepare-error'];
if (parsed['self-update-unsupported']) settings.selfUpdateSupported = false;
if (parsed['native-orchestrate']) settings.nativeOrchestrate = true;

let backend;
let control;
try {
  backend = await startDevBackend({ port, ...settings });
  control = await startControlServer(backend, controlPort);
} catch (error) {
  fail(error.message);
}

// Tests read these two lines to find the ports.
process.stdout.write(`dev-backend: backend http://127.0.0.1:${backend.port}/ (${backend.settings.mode})\n`);
process.stdout.write(`dev-backend: control ${control.url}\n`);

async function shutdown() {
  await Promise.all([backend.close(), control.close()]);
  process.exit(0);
}
process.on('SIGINT', shutdown);
process.on('SIGTERM', shutdown);
