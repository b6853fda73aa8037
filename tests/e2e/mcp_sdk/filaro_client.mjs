// The official SDK client against `qo-filaro-cli serve --mcp`: initialise,
// list the 21 drive tools, plan a call, run one, over stdio and over SSE.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const [cache, bin] = process.argv.slice(2);
const require = createRequire(join(cache, 'package.json'));
const sdk = (p) => import(require.resolve(`@modelcontextprotocol/sdk/${p}`));
const { Client } = await sdk('client/index.js');
const { StdioClientTransport } = await sdk('client/stdio.js');
const { SSEClientTransport } = await sdk('client/sse.js');

const home = mkdtempSync(join(tmpdir(), 'mirel-mcp-sdk-filaro-'));
const env = { ...process.env, HOME: home };
for (const k of ['ZUB_PROFILE', 'ZUB_OUTPUT', 'ZUB_CONFIG_PATH', 'ZUB_CREDENTIALS_PATH', 'MIREL_LOG', 'FILARO_AUTH_MODE'])
  delete env[k];

const payload = (r) => JSON.parse(r.content[0].text);

async function exercise(client, label) {
  const { tools } = await client.listTools();
  assert.equal(tools.length, 21, `${label}: 21 drive tools`);
  const stat = tools.find((t) => t.name === 'qo_filaro_stat');
  assert.ok(stat, `${label}: qo_filaro_stat listed`);
  assert.deepEqual(stat.inputSchema.required, ['instance', 'space']);

  const plan = await client.callTool({ name: 'qo_filaro_ls', arguments: { path: 'filaro://inst/space/docs/' } });
  assert.equal(plan.isError, false, `${label}: plan`);
  assert.equal(payload(plan).execution_status, 'planned_not_executed');
  assert.deepEqual(payload(plan).argv.slice(-2), ['--', 'filaro://inst/space/docs/']);

  const caps = await client.callTool({ name: 'qo_filaro_capabilities', arguments: { execute: true } });
  assert.equal(caps.isError, false, `${label}: capabilities ran: ${caps.content[0].text}`);
  assert.equal(payload(caps).exit_code, 0);
  assert.equal(JSON.parse(payload(caps).stdout).command, 'qo-filaro capabilities');

  const serve = await client.callTool({ name: 'qo_filaro_serve', arguments: { execute: true } });
  assert.equal(serve.isError, true, `${label}: serve never executes`);

  const unknown = await client.callTool({ name: 'qo_filaro_nope', arguments: {} }).then(
    () => null,
    (e) => e,
  );
  assert.ok(unknown && /unknown tool 'qo_filaro_nope'/.test(unknown.message), `${label}: unknown tool refused`);
  console.log(`filaro ${label}: ok (${tools.length} tools)`);
}

async function viaStdio() {
  const transport = new StdioClientTransport({ command: bin, args: ['serve', '--mcp'], env, stderr: 'pipe' });
  const client = new Client({ name: 'mirel-e2e', version: '1.0.0' });
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, 'filaro-mirel-cli');
  await exercise(client, 'stdio');
  await client.close();
}

async function viaSse() {
  const child = spawn(bin, ['serve', '--mcp', '--transport', 'sse', '--port', '0'], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  let err = '';
  const banner = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no banner: ${err}`)), 20000);
    child.stderr.on('data', (d) => {
      err += d;
      const m = /^MCP SSE listening on (http:\/\/127\.0\.0\.1:\d+\/sse)\nAuthorization: Bearer ([A-Za-z0-9_-]{43})\n$/.exec(err);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], token: m[2] });
      }
    });
  });
  try {
    const transport = new SSEClientTransport(new URL(banner.url), {
      requestInit: { headers: { Authorization: `Bearer ${banner.token}` } },
    });
    const client = new Client({ name: 'mirel-e2e', version: '1.0.0' });
    await client.connect(transport);
    await exercise(client, 'sse');
    await client.close();
  } finally {
    child.kill('SIGINT');
  }
  assert.equal(await exited, 0, 'SSE server ends with 0 on Ctrl-C');
}

try {
  await viaStdio();
  await viaSse();
} finally {
  rmSync(home, { recursive: true, force: true });
}
