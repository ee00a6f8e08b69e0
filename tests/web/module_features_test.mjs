// The page's two engine modules and the worker's choice between them: the
// plain module validates with WebAssembly SIMD turned off (so that a browser
// without it runs the page), the SIMD one holds SIMD instructions (it is not
// a second copy of the plain one), and the worker's probe is a SIMD module and
// nothing else, which a browser without SIMD refuses. The validator is
// binaryen's wasm-opt, whose features can be switched off one by one.
// Usage: node module_features_test.mjs velkaro-engine.js velkaro-engine-simd.js worker.js WASM_OPT
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, test } from 'node:test';

const [plainModule, simdModule, workerScript, wasmOpt] = process.argv.slice(2);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velkaro-modules-'));
after(() => fs.rmSync(work, { recursive: true, force: true }));

// The .wasm that a module built with SINGLE_FILE carries as base64.
function embeddedWasm(modulePath) {
  const text = fs.readFileSync(modulePath, 'utf8');
  const found = text.match(/data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)/);
  assert.ok(found, `${modulePath} carries its .wasm`);
  return Buffer.from(found[1], 'base64');
}

// The probe's bytes as the worker writes them.
function workerProbe() {
  const found = fs.readFileSync(workerScript, 'utf8').match(/kSimdProbe = new Uint8Array\(\[([\d,\s]+)\]\)/);
  assert.ok(found, 'worker.js holds its SIMD probe');
  return Buffer.from(found[1].split(',').map((n) => Number(n.trim())));
}

// Whether wasm-opt validates `bytes` with every feature it knows, SIMD turned off or not.
function validates(bytes, { simd }) {
  const file = path.join(work, 'module.wasm');
  fs.writeFileSync(file, bytes);
  const run = spawnSync(wasmOpt, ['--all-features', ...(simd ? [] : ['--disable-simd']), file, '-o', os.devNull],
                        { encoding: 'utf8' });
  assert.equal(run.error, undefined, `${wasmOpt} runs`);
  return run.status === 0;
}

test('the plain module needs no SIMD, the SIMD module holds it', () => {
  const plain = embeddedWasm(plainModule);
  const simd = embeddedWasm(simdModule);
  assert.ok(WebAssembly.validate(plain) && WebAssembly.validate(simd), 'both are WebAssembly');
  assert.ok(validates(plain, { simd: false }), 'the plain module validates without SIMD');
  assert.ok(validates(simd, { simd: true }), 'the SIMD module validates with it');
  assert.ok(!validates(simd, { simd: false }), 'the SIMD module holds SIMD instructions');
});

// Which module the worker then loads, with SIMD and without, is the page's
// case engine-by-simd (page_test.py).
test("the worker's probe is valid only with SIMD", () => {
  const probe = workerProbe();
  assert.ok(WebAssembly.validate(probe), 'Node, which has SIMD, validates the probe');
  assert.ok(validates(probe, { simd: true }), 'the probe is a whole module');
  assert.ok(!validates(probe, { simd: false }), 'without SIMD the probe is refused');
});
