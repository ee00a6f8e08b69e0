// BlockScan, the scan the page's worker feeds from its own reads of a file,
// block by block: whatever the blocks' sizes, status, scanStatus and plan from
// it give what the same functions give reading the file through the file
// system; and a failed read, a file not as long as when it was picked, and
// arguments the page cannot ask end it as the file system's read would.
// Usage: node engine_block_scan_test.mjs velkaro-engine.js
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import { MiB, assertProgress, changedSincePicked, digestOf, inCode, loadEngine, writeExe } from './engine_fixtures.mjs';

const [modulePath] = process.argv.slice(2);

let t;
before(async () => {
  t = await loadEngine(modulePath);
});
after(() => t.cleanUp());

const changed = changedSincePicked;

// Runs a BlockScan over `bytes` cut in pieces of `piece` bytes (all at once
// for 0), then `finish(scan)`; with the positions its progress went through.
function fed(bytes, piece, digest, finish, total = bytes.length) {
  const positions = [];
  const scan = new t.engine.BlockScan(total, digest, (p) => positions.push(p));
  try {
    const step = piece || Math.max(bytes.length, 1);
    for (let at = 0; at < bytes.length; at += step) {
      assert.equal(scan.feed(bytes.subarray(at, at + step)), true, `the scan took the piece at ${at}`);
    }
    return { result: finish(scan), positions };
  } finally {
    scan.delete();
  }
}

const files = [
  { name: 'one stretch, across a 16 MiB block', size: 16 * MiB + 64, puts: [[16 * MiB - 3, inCode(1, 640, 480)]] },
  { name: 'both editions', size: 0x4000, puts: [[0x100, inCode(1, 1920, 1080)], [0x900, inCode(2, 640, 480)]] },
  { name: 'several of one edition', size: 0x4000, puts: [[0x100, inCode(2, 640, 480)], [0x2000, inCode(2, 800, 600)]] },
  { name: 'a stretch at the very end', size: 0x1000, puts: [[0x1000 - inCode(1, 640, 480).length, inCode(1, 640, 480)]] },
  { name: 'nothing recognised', size: 0x3000, puts: [] },
  { name: 'an empty file', size: 0, puts: [] },
];
// Pieces that cut a stretch anywhere: single bytes, a prime, and the file whole.
const pieces = [1, 4099, 0];
// What the page asks a plan: [width, height, edition, offset].
const asks = [
  [1920, 1080, 0, -1],
  [640, 480, 0, -1],
  [2560, 1440, 2, -1],
  [1280, 720, 2, 0x2000],
  [1280, 720, 1, 0x5],
];

describe('fed in blocks, the same as read through the file system', () => {
  for (const f of files) {
    test(f.name, () => {
      const real = writeExe(t.dir, 'game.exe', f.size, f.puts);
      const bytes = new Uint8Array(fs.readFileSync(real));
      const path = t.file('game.exe');
      const whole = t.engine.status(path, true);
      const plans = asks.map((ask) => t.engine.plan(path, ...ask));
      for (const piece of f.size > MiB ? [MiB + 1, 0] : pieces) {
        const at = `in pieces of ${piece || 'the whole file'}`;
        const status = fed(bytes, piece, true, (scan) => scan.status('game.exe'));
        assert.deepEqual(status.result, whole, at);
        assertProgress(status.positions);

        const scanned = fed(bytes, piece, false, (scan) => scan.scanStatus('game.exe'));
        assert.deepEqual(scanned.result, { outcome: whole.outcome }, at);
        assert.deepEqual(t.engine.finishStatus(digestOf(bytes)), whole, at);

        asks.forEach((ask, i) => {
          const plan = fed(bytes, piece, false, (scan) => scan.plan('game.exe', ...ask));
          assert.deepEqual(plan.result, plans[i], `${at}: ${ask}`);
          assertProgress(plan.positions);
        });
      }
    });
  }
});

describe('a read that fails, or a file not as long as when it was picked', () => {
  const bytes = new Uint8Array(0x4000).fill(0x90);
  bytes.set(inCode(1, 640, 480), 0x100);
  const errnoOf = (name) => t.engine.readErrno(name === 'RangeError' ? new RangeError('x') : { name });
  const cases = [
    { name: 'the browser found it changed', fail: 'NotReadableError', outcome: 'changed', message: changed },
    { name: 'the browser found it gone', fail: 'NotFoundError', outcome: 'changed', message: changed },
    { name: 'the browser ran out of memory', fail: 'RangeError', outcome: 'out-of-memory' },
    { name: 'any other failure', fail: 'AbortError', outcome: 'read-failed', planOutcome: 'failed',
      message: /^cannot read file 'game\.exe'/ },
    { name: 'shorter than picked', total: bytes.length + 1, outcome: 'read-failed', planOutcome: 'failed',
      message: /changed while it was read/ },
  ];
  for (const c of cases) {
    test(`${c.name}: ${c.outcome}, for status and plan, with no stretch`, () => {
      const end = (scan) => {
        if (c.fail) scan.fail(errnoOf(c.fail));
        return scan;
      };
      const status = fed(bytes.subarray(0, 0x1000), 0x800, true, (scan) => end(scan).status('game.exe'), c.total ?? bytes.length);
      const plan = fed(bytes.subarray(0, 0x1000), 0x800, false, (scan) => end(scan).plan('game.exe', 1920, 1080, 0, -1),
        c.total ?? bytes.length);
      for (const [r, outcome] of [[status.result, c.outcome], [plan.result, c.planOutcome ?? c.outcome]]) {
        assert.equal(r.outcome, outcome);
        if (typeof c.message === 'string') assert.equal(r.message, c.message);
        else if (c.message) assert.match(r.message, c.message);
      }
      assert.equal(status.result.sha256, '');
      assert.deepEqual(status.result.stretches, []);
      assert.equal(plan.result.edition, 0);
      assert.equal(plan.result.newBytes.length, 0);
      assertProgress(status.positions);
    });
  }

  test('longer than picked: the scan takes no more, and the file changed while it was read', () => {
    const scan = new t.engine.BlockScan(0x1000, false, undefined);
    try {
      assert.equal(scan.feed(bytes.subarray(0, 0x1000)), true);
      assert.equal(scan.feed(bytes.subarray(0x1000, 0x1001)), false);
      const r = scan.status('game.exe');
      assert.equal(r.outcome, 'read-failed');
      assert.match(r.message, /changed while it was read/);
    } finally {
      scan.delete();
    }
  });

  test('a read failed after the last block: the failure wins over what the scan found', () => {
    const { result } = fed(bytes, 0, false, (scan) => {
      scan.fail(errnoOf('NotReadableError'));
      return scan.scanStatus('game.exe');
    });
    assert.deepEqual(result, { outcome: 'changed' });
    assert.deepEqual(t.engine.finishStatus(digestOf(bytes)).outcome, 'changed');
  });
});

test('plan arguments the page cannot ask are refused, as plan refuses them', () => {
  writeExe(t.dir, 'game.exe', 0x4000, [[0x100, inCode(1, 640, 480)]]);
  const bytes = new Uint8Array(fs.readFileSync(t.real('game.exe')));
  for (const ask of [[70000, 480, 0, -1], [1920, 1080, 3, -1], [1920, 1080, 0, 1.5], [1920, 1080, 0, -2]]) {
    const { result } = fed(bytes, 0, false, (scan) => scan.plan('game.exe', ...ask));
    assert.equal(result.outcome, 'invalid-target', String(ask));
    assert.deepEqual(result, t.engine.plan(t.file('game.exe'), ...ask), String(ask));
  }
});
