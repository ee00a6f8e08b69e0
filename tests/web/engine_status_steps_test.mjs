// Status in two steps, as the page's worker runs it while its digest worker
// hashes the file: scanStatus, then finishStatus with the digest taken
// elsewhere, gives what status with its own SHA-256 gives.
// Usage: node engine_status_steps_test.mjs velkaro-engine.js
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

const BLOCK = 16 * MiB;
const changed = changedSincePicked;

describe('scanStatus and finishStatus', () => {
  const cases = [
    { name: 'one stretch, across a block', size: BLOCK + 64, puts: [[BLOCK - 3, inCode(1, 640, 480)]], outcome: 'found' },
    {
      name: 'both editions',
      size: 0x4000,
      puts: [[0x100, inCode(1, 1920, 1080)], [0x900, inCode(2, 640, 480)]],
      outcome: 'found',
    },
    { name: 'several of one edition', size: 0x4000, puts: [[0x100, inCode(2, 640, 480)], [0x2000, inCode(2, 800, 600)]], outcome: 'found' },
    { name: 'nothing recognised', size: 0x3000, puts: [], outcome: 'not-found' },
    { name: 'an empty file', size: 0, puts: [], outcome: 'not-found' },
  ];
  for (const c of cases) {
    test(`${c.name}: the same as status with its digest`, () => {
      const real = writeExe(t.dir, 'game.exe', c.size, c.puts);
      const whole = t.engine.status(t.file('game.exe'), true);
      const positions = [];
      const scanned = t.engine.scanStatus(t.file('game.exe'), (p) => positions.push(p));
      assert.deepEqual(scanned, { outcome: c.outcome });
      assertProgress(positions);
      const finished = t.engine.finishStatus(digestOf(fs.readFileSync(real)));
      assert.deepEqual(finished, whole);
      assert.equal(finished.outcome, c.outcome);
      assert.ok(finished.message.includes(`SHA-256 ${whole.sha256}`), finished.message);
    });
  }

  test('a digest whose read found the file changed: the file is said to have changed', () => {
    writeExe(t.dir, 'game.exe', 0x4000, [[0x100, inCode(1, 640, 480)]]);
    assert.equal(t.engine.scanStatus(t.file('game.exe')).outcome, 'found');
    assert.deepEqual(t.engine.finishStatus(null), { outcome: 'changed', message: changed, sha256: '', stretches: [] });
  });

  test('a digest of the wrong length fails the read, as a failed hash does, and shows no stretch', () => {
    writeExe(t.dir, 'game.exe', 0x4000, [[0x100, inCode(1, 640, 480)]]);
    for (const bad of [new Uint8Array(31), new Uint8Array(0), undefined]) {
      t.engine.scanStatus(t.file('game.exe'));
      const r = t.engine.finishStatus(bad);
      assert.equal(r.outcome, 'read-failed', String(bad && bad.length));
      assert.equal(r.sha256, '');
      assert.deepEqual(r.stretches, []);
      assert.ok(r.message.startsWith("cannot read file 'game.exe'"), r.message);
    }
  });

  test('a scan that failed keeps its own outcome, whatever digest follows', () => {
    fs.mkdirSync(t.real('folder.exe'), { recursive: true });
    for (const [name, outcome] of [['missing.exe', 'cannot-open'], ['folder.exe', 'not-regular']]) {
      const whole = t.engine.status(t.file(name), true);
      for (const digest of [null, digestOf(new Uint8Array(0))]) {
        assert.deepEqual(t.engine.scanStatus(t.file(name)), { outcome });
        assert.deepEqual(t.engine.finishStatus(digest), whole, name);
      }
    }
  });

  test('a scan is finished once: finishing again, with none kept, is out of memory as status says it', () => {
    writeExe(t.dir, 'game.exe', 0x4000, [[0x100, inCode(1, 640, 480)]]);
    t.engine.scanStatus(t.file('game.exe'));
    assert.equal(t.engine.finishStatus(digestOf(fs.readFileSync(t.real('game.exe')))).outcome, 'found');
    assert.deepEqual(t.engine.finishStatus(digestOf(new Uint8Array(0))),
                     { outcome: 'out-of-memory', message: '', sha256: '', stretches: [] });
  });

  test('a scan replaces the one kept before it', () => {
    writeExe(t.dir, 'one.exe', 0x4000, [[0x100, inCode(1, 640, 480)]]);
    writeExe(t.dir, 'two.exe', 0x4000, [[0x200, inCode(2, 1280, 720)]]);
    t.engine.scanStatus(t.file('one.exe'));
    t.engine.scanStatus(t.file('two.exe'));
    const r = t.engine.finishStatus(digestOf(fs.readFileSync(t.real('two.exe'))));
    assert.deepEqual(r, t.engine.status(t.file('two.exe'), true));
  });
});
