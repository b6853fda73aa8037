// The official SDK client against `serve --mcp` of qo-zub-cli or
// qo-filaro-cli or zub-cli (the family follows the executable's name): initialise, list
// tools, call one in plan mode and in execute mode, over stdio and over SSE.
import { spawn } from 'node:child_process';
import { createServer } from 'node:net';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, join } from 'node:path';
import { createRequire } from 'node:module';
import assert from 'node:assert/strict';

const [cache, bin] = process.argv.slice(2);
const require = createRequire(join(cache, 'package.json'));
const sdk = (p) => import(require.resolve(`@modelcontextprotocol/sdk/${p}`));
const { Client } = await sdk('client/index.js');
const { StdioClientTransport } = await sdk('client/stdio.js');
const { SSEClientTransport } = await sdk('client/sse.js');

const home = mkdtempSync(join(tmpdir(), 'mirel-mcp-sdk-'));
const env = { ...process.env, HOME: home };
for (const k of ['ZUB_PROFILE', 'ZUB_OUTPUT', 'ZUB_CONFIG_PATH', 'ZUB_CREDENTIALS_PATH', 'MIREL_LOG', 'FILARO_AUTH_MODE'])
  delete env[k];

// The program's own folder holds a master key; a served call may neither
// write there nor read standard input, which it does not have.
async function keepsOwnFiles(client, label, exportCall, putCall) {
  const own = join(home, '.zub');
  mkdirSync(own, { recursive: true, mode: 0o700 });
  const key = 'k'.repeat(32);
  writeFileSync(join(own, '.key'), key, { mode: 0o600 });
  const exported = await client.callTool(exportCall(own));
  assert.equal(exported.isError, true, `${label}: export into the own folder refused`);
  assert.match(payload(exported).stderr, /leads to the program's own configuration, credentials or key files/);
  assert.deepEqual(readdirSync(own), ['.key']);
  assert.equal(readFileSync(join(own, '.key'), 'utf8'), key);
  assert.equal(statSync(join(own, '.key')).mode & 0o777, 0o600);
  const put = await client.callTool(putCall);
  assert.equal(put.isError, true, `${label}: put refused`);
  assert.match(payload(put).stderr, /put reads standard input, which a served tool does not have/);
}

async function exerciseZub(client, label) {
  const { tools } = await client.listTools();
  const ls = tools.find((t) => t.name === 'qo_zub_ls');
  assert.ok(ls, `${label}: qo_zub_ls listed`);
  assert.equal(ls.annotations.readOnlyHint, true);
  assert.equal(ls.inputSchema.type, 'object');

  const plan = await client.callTool({ name: 'qo_zub_ls', arguments: { path: 'zub://bucket/dir/' } });
  assert.equal(plan.isError, false, `${label}: plan`);
  assert.equal(plan.structuredContent.execution_status, 'planned_not_executed');
  assert.deepEqual(plan.structuredContent.argv.slice(-2), ['--', 'zub://bucket/dir/']);
  assert.equal(JSON.parse(plan.content[0].text).command, 'qo-zub ls');

  // A served tool never writes the configuration: it names the terminal command.
  const init = await client.callTool({ name: 'qo_zub_config_init', arguments: { execute: true } });
  assert.equal(init.isError, true, `${label}: config init refused`);
  assert.match(init.content[0].text, /run `qo-zub config init` in a terminal instead/);
  const show = await client.callTool({ name: 'qo_zub_config_show', arguments: { execute: true } });
  assert.equal(show.structuredContent.exit_code, 3, `${label}: config show ran without a configuration`);
  assert.equal(JSON.parse(show.structuredContent.stderr).command, 'qo-zub config show');

  const unknown = await client.callTool({ name: 'qo_zub_nope', arguments: {} }).then(
    () => null,
    (e) => e,
  );
  assert.ok(unknown && /unknown tool 'qo_zub_nope'/.test(unknown.message), `${label}: unknown tool refused`);
  await keepsOwnFiles(
    client,
    label,
    (dir) => ({ name: 'qo_zub_skill_export', arguments: { dir, execute: true } }),
    { name: 'qo_zub_put', arguments: { path: 'zub://bucket/k', execute: true } },
  );
  console.log(`${label}: ok (${tools.length} tools)`);
}

const payload = (r) => JSON.parse(r.content[0].text);

async function exerciseFilaro(client, label) {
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
  await keepsOwnFiles(
    client,
    label,
    (dir) => ({ name: 'qo_filaro_skill', arguments: { action: 'export', dir, execute: true } }),
    { name: 'qo_filaro_put', arguments: { path: 'filaro://inst/space/k', execute: true } },
  );
  console.log(`${label}: ok (${tools.length} tools)`);
}

async function exerciseInternal(client, label) {
  const { tools } = await client.listTools();
  assert.equal(tools.length, 19, `${label}: 19 zub tools`);
  const hints = (name) => tools.find((t) => t.name === name).annotations;
  assert.equal(hints('zub_ls').readOnlyHint, true);
  assert.equal(hints('zub_mkdir').readOnlyHint, false, `${label}: mkdir writes a marker`);
  assert.equal(hints('zub_rm').destructiveHint, true);

  const plan = await client.callTool({ name: 'zub_ls', arguments: { path: 'zub://bucket/dir/' } });
  assert.equal(plan.isError, false, `${label}: plan`);
  assert.equal(payload(plan).execution_status, 'planned_not_executed');
  assert.deepEqual(payload(plan).argv.slice(-2), ['--', 'zub://bucket/dir/']);
  assert.equal(payload(plan).command, 'zub ls');

  const caps = await client.callTool({ name: 'zub_capabilities', arguments: { execute: true } });
  assert.equal(caps.isError, false, `${label}: capabilities ran: ${caps.content[0].text}`);
  assert.equal(payload(caps).exit_code, 0);
  assert.equal(JSON.parse(payload(caps).stdout).command, 'zub capabilities');

  const profile = await client.callTool({ name: 'zub_ls', arguments: { profile: 'other' } });
  assert.equal(profile.isError, true, `${label}: a call cannot change the profile`);

  const serve = await client.callTool({ name: 'zub_serve', arguments: { execute: true } });
  assert.equal(serve.isError, true, `${label}: serve never executes`);

  const unknown = await client.callTool({ name: 'zub_nope', arguments: {} }).then(
    () => null,
    (e) => e,
  );
  assert.ok(unknown && /unknown tool 'zub_nope'/.test(unknown.message), `${label}: unknown tool refused`);
  // The edition's skill tool exports nothing: its put alone.
  const put = await client.callTool({ name: 'zub_put', arguments: { path: 'zub://bucket/k', execute: true } });
  assert.equal(put.isError, true, `${label}: put refused`);
  assert.match(payload(put).stderr, /zub put reads standard input, which a served tool does not have/);
  console.log(`${label}: ok (${tools.length} tools)`);
}

const families = {
  'qo-filaro-cli': { server: 'filaro-mirel-cli', exercise: exerciseFilaro, port: '0' },
  // The internal edition's port is 1 to 65535: a free one is picked first.
  'zub-cli': { server: 'zub-cli', exercise: exerciseInternal, port: null },
};
const family = families[basename(bin)] ?? { server: 'mirel-cli', exercise: exerciseZub, port: '0' };
const exercise = family.exercise;

async function viaStdio() {
  const transport = new StdioClientTransport({ command: bin, args: ['serve', '--mcp'], env, stderr: 'pipe' });
  const client = new Client({ name: 'mirel-e2e', version: '1.0.0' });
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, family.server);
  await exercise(client, 'stdio');
  await client.close();
}

async function freePort() {
  const srv = createServer();
  await new Promise((resolve) => srv.listen(0, '127.0.0.1', resolve));
  const { port } = srv.address();
  await new Promise((resolve) => srv.close(resolve));
  return String(port);
}

async function viaSse() {
  const port = family.port ?? (await freePort());
  const child = spawn(bin, ['serve', '--mcp', '--transport', 'sse', '--port', port], {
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
    // Without the token the server refuses the stream.
    const denied = new Client({ name: 'mirel-e2e', version: '1.0.0' });
    await assert.rejects(denied.connect(new SSEClientTransport(new URL(banner.url))));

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
  rmSync(join(home, '.zub'), { recursive: true, force: true });
  await viaSse();
} finally {
  rmSync(home, { recursive: true, force: true });
}
