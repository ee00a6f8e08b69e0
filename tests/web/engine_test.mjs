// The WebAssembly module in Node, over real files (NODEFS): status, plan,
// readBack and the size rules, each with the command line's words; compared
// with the native velkaro-patch's output too when that is built.
// Usage: node engine_test.mjs velkaro-engine.js [native velkaro-patch]
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { after, before, describe, test } from 'node:test';

import {
  GiB,
  MiB,
  assertProgress,
  inCode,
  loadEngine,
  nativeLines,
  stretch,
  writeExe,
} from './engine_fixtures.mjs';

const [modulePath, nativeTool] = process.argv.slice(2);

// The page's sentence as the command line words it: the same but where the
// page asks for a pick from its list and the command line for an option
// (`cli` maps the one phrase to the other).
function asCommandLine(message, cli = {}) {
  return Object.entries(cli).reduce((text, [page, line]) => text.replace(page, line), message);
}
let t;  // the loaded engine and its folder
before(async () => {
  t = await loadEngine(modulePath);
});
after(() => t.cleanUp());

const sha256Of = (file) => crypto.createHash('sha256').update(fs.readFileSync(file)).digest('hex');

// The module's block: the boundary case below straddles it.
const BLOCK = 16 * MiB;
test('the module reads in blocks of the size the boundary case straddles', () => {
  assert.equal(t.engine.blockSize(), BLOCK);
});

describe('status', () => {
  const cases = [
    {
      name: 'Velkaro 1 unpatched',
      size: 4096,
      puts: [[100, inCode(1, 640, 480)]],
      outcome: 'found',
      stretches: [{ edition: 1, offset: 100, width: 640, height: 480, size: '640x480' }],
      lines: ['Velkaro 1 at offset 100 (0x64): unpatched (640 x 480)'],
    },
    {
      name: 'Velkaro 2 patched',
      size: 4096,
      puts: [[200, inCode(2, 1920, 1080)]],
      outcome: 'found',
      stretches: [{ edition: 2, offset: 200, width: 1920, height: 1080, size: '1920x1080' }],
      lines: ['Velkaro 2 at offset 200 (0xc8): patched to 1920 x 1080'],
    },
    {
      name: 'a stretch across a block boundary',
      size: 2 * BLOCK + 5,
      puts: [[BLOCK - 3, inCode(1, 2560, 1440)]],
      outcome: 'found',
      stretches: [{ edition: 1, offset: BLOCK - 3, width: 2560, height: 1440, size: '2560x1440' }],
      lines: ['Velkaro 1 at offset 16777213 (0xfffffd): patched to 2560 x 1440'],
    },
    {
      name: 'no code',
      size: 2 * MiB + 5,
      puts: [],
      outcome: 'not-found',
      stretches: [],
      lines: ['no Velkaro 1 or Velkaro 2 code found'],
    },
    {
      name: 'several stretches of one edition, both editions',
      size: 4096,
      puts: [
        [10, inCode(1, 640, 480)],
        [80, inCode(2, 1280, 720)],
        [3000, inCode(1, 1920, 1080)],
      ],
      outcome: 'found',
      stretches: [
        { edition: 1, offset: 10, width: 640, height: 480, size: '640x480' },
        { edition: 2, offset: 80, width: 1280, height: 720, size: '1280x720' },
        { edition: 1, offset: 3000, width: 1920, height: 1080, size: '1920x1080' },
      ],
      lines: [
        'Velkaro 1 at offset 10 (0xa): unpatched (640 x 480)',
        'Velkaro 2 at offset 80 (0x50): patched to 1280 x 720',
        'Velkaro 1 at offset 3000 (0xbb8): patched to 1920 x 1080',
        "'game.exe' holds several recognised stretches of one edition; patch and restore change none of them " +
          'until one is picked',
      ],
      // The command line asks for the pick by its option instead.
      cli: { 'until one is picked': 'without --offset N' },
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const real = writeExe(t.dir, 'game.exe', c.size, c.puts);
      const digest = sha256Of(real);
      for (const withDigest of [true, false]) {
        const positions = [];
        const r = t.engine.status(t.file('game.exe'), withDigest, (p) => positions.push(p));
        assert.equal(r.outcome, c.outcome);
        assert.deepEqual(r.stretches, c.stretches);
        assert.equal(r.sha256, withDigest ? digest : '');
        const lines = [...c.lines];
        if (withDigest) lines.splice(c.lines.length - (c.name.startsWith('several') ? 1 : 0), 0, `SHA-256 ${digest}`);
        assert.deepEqual(r.message.split('\n'), lines);
        assertProgress(positions);
        const native = nativeLines(nativeTool, ['status'], real);
        if (native && withDigest) assert.deepEqual(asCommandLine(r.message, c.cli).split('\n'), native);
      }
    });
  }

  test('files that cannot be read', () => {
    fs.mkdirSync(t.real('folder.exe'), { recursive: true });
    const failures = [
      { name: 'missing.exe', outcome: 'cannot-open', message: "cannot open file 'missing.exe': No such file or directory" },
      { name: 'folder.exe', outcome: 'not-regular', message: "cannot open file 'folder.exe': not a regular file" },
    ];
    for (const f of failures) {
      const r = t.engine.status(t.file(f.name), true);
      assert.deepEqual(r, { outcome: f.outcome, message: f.message, sha256: '', stretches: [] }, f.name);
    }
  });
});

describe('plan', () => {
  const v1 = [[100, inCode(1, 640, 480)]];
  const cases = [
    {
      name: 'patch Velkaro 1',
      puts: v1,
      ask: [1920, 1080, 0, -1],
      outcome: 'would-change',
      edition: 1,
      offset: 100,
      before: [640, 480],
      oldBytes: stretch(1, 640, 480),
      newBytes: stretch(1, 1920, 1080),
      message:
        'Velkaro 1 at offset 100 (0x64): would write B8 80 07 00 00 BE 38 04 (1920 x 1080) over ' +
        'B8 80 02 00 00 BE E0 01 (640 x 480); dry run, nothing written',
      native: ['patch', '--dry-run', '--resolution', '1920x1080'],
    },
    {
      name: 'restore Velkaro 2',
      puts: [[4000, inCode(2, 1280, 720)]],
      ask: [640, 480, 2, -1],
      outcome: 'would-change',
      edition: 2,
      offset: 4000,
      before: [1280, 720],
      oldBytes: stretch(2, 1280, 720),
      newBytes: stretch(2, 640, 480),
      message:
        'Velkaro 2 at offset 4000 (0xfa0): would write C7 00 80 02 00 00 C7 01 E0 01 (640 x 480) over ' +
        'C7 00 00 05 00 00 C7 01 D0 02 (1280 x 720); dry run, nothing written',
      native: ['restore', '--dry-run', '--edition', '2'],
    },
    {
      name: 'already at the size',
      puts: [[100, inCode(1, 1920, 1080)]],
      ask: [1920, 1080, 0, -1],
      outcome: 'already-there',
      edition: 1,
      offset: 100,
      before: [1920, 1080],
      message: 'Velkaro 1 at offset 100 (0x64): already 1920 x 1080; nothing written',
      native: ['patch', '--dry-run', '--resolution', '1920x1080'],
    },
    {
      name: 'no code',
      puts: [],
      ask: [1920, 1080, 0, -1],
      outcome: 'absent',
      message: 'no Velkaro 1 or Velkaro 2 code found; nothing changed',
      native: ['patch', '--dry-run', '--resolution', '1920x1080'],
    },
    {
      name: 'the other edition asked for',
      puts: v1,
      ask: [1920, 1080, 2, -1],
      outcome: 'absent',
      message: 'no Velkaro 2 code found; nothing changed',
      native: ['patch', '--dry-run', '--edition', '2', '--resolution', '1920x1080'],
    },
    {
      name: 'both editions',
      puts: [
        [10, inCode(1, 640, 480)],
        [80, inCode(2, 1280, 720)],
      ],
      ask: [1920, 1080, 0, -1],
      outcome: 'ambiguous',
      candidates: [
        { edition: 1, offset: 10, width: 640, height: 480, size: '640x480' },
        { edition: 2, offset: 80, width: 1280, height: 720, size: '1280x720' },
      ],
      message: "'game.exe' holds both Velkaro 1 and Velkaro 2 code; pick one of them; nothing changed",
      cli: { 'pick one of them': 'choose one with --edition 1 or --edition 2' },
      native: ['patch', '--dry-run', '--resolution', '1920x1080'],
    },
    {
      name: 'several stretches of one edition',
      puts: [
        [10, inCode(1, 1920, 1080)],
        [3 * MiB, inCode(1, 640, 480)],
      ],
      ask: [2560, 1440, 0, -1],
      outcome: 'several',
      candidates: [
        { edition: 1, offset: 10, width: 1920, height: 1080, size: '1920x1080' },
        { edition: 1, offset: 3 * MiB, width: 640, height: 480, size: '640x480' },
      ],
      message:
        "'game.exe' holds several recognised stretches: Velkaro 1 at offset 10 (0xa) (1920 x 1080), " +
        'Velkaro 1 at offset 3145728 (0x300000) (640 x 480); which is the game\'s cannot be told: pick one ' +
        'of them; nothing changed',
      cli: { 'pick one of them': 'choose one with --offset N' },
      native: ['patch', '--dry-run', '--resolution', '2560x1440'],
    },
    {
      name: 'one of several picked by its offset',
      puts: [
        [10, inCode(1, 1920, 1080)],
        [3 * MiB, inCode(1, 640, 480)],
      ],
      ask: [2560, 1440, 0, 3 * MiB],
      outcome: 'would-change',
      edition: 1,
      offset: 3 * MiB,
      before: [640, 480],
      oldBytes: stretch(1, 640, 480),
      newBytes: stretch(1, 2560, 1440),
      message:
        'Velkaro 1 at offset 3145728 (0x300000): would write B8 00 0A 00 00 BE A0 05 (2560 x 1440) over ' +
        'B8 80 02 00 00 BE E0 01 (640 x 480); dry run, nothing written',
      native: ['patch', '--dry-run', '--offset', String(3 * MiB), '--resolution', '2560x1440'],
    },
    {
      name: 'a size outside the limits',
      puts: v1,
      ask: [100, 100, 0, -1],
      outcome: 'invalid-target',
      message: "cannot write 100 x 100 into 'game.exe': outside the sizes the game can take; nothing changed",
    },
    {
      name: 'an uncommon size where the code is not followed by two zero bytes',
      puts: [[100, stretch(1, 640, 480)]],
      ask: [2000, 1000, 0, -1],
      outcome: 'unrecognizable',
      edition: 1,
      offset: 100,
      before: [640, 480],
      oldBytes: stretch(1, 640, 480),
      newBytes: stretch(1, 2000, 1000),
      message:
        "cannot write 2000 x 1000 into 'game.exe' at offset 100 (0x64): the code there is not followed by two " +
        'zero bytes, so that size would not be recognised afterwards; nothing changed (the common sizes can be ' +
        'written: 1280 x 720, 1366 x 768, 1920 x 1080, 1280 x 800, 1440 x 900, 1600 x 900, 1680 x 1050, ' +
        '1920 x 1200, 2560 x 1080, 2560 x 1440, 3440 x 1440, 3840 x 2160)',
      native: ['patch', '--dry-run', '--resolution', '2000x1000'],
    },
  ];
  for (const c of cases) {
    test(c.name, () => {
      const real = writeExe(t.dir, 'game.exe', 4 * MiB, c.puts);
      const digest = sha256Of(real);
      const positions = [];
      const [width, height, edition, offset] = c.ask;
      const r = t.engine.plan(t.file('game.exe'), width, height, edition, offset, (p) => positions.push(p));
      assert.equal(r.outcome, c.outcome);
      assert.equal(r.message, c.message);
      assert.deepEqual(r.target, { width, height });
      assert.deepEqual(r.candidates, c.candidates ?? []);
      if (c.before) {
        assert.equal(r.edition, c.edition);
        assert.equal(r.offset, c.offset);
        assert.deepEqual(r.before, { width: c.before[0], height: c.before[1] });
      }
      if (c.outcome === 'would-change' || c.oldBytes) {
        assert.deepEqual(r.oldBytes, c.oldBytes);
        assert.deepEqual(r.newBytes, c.newBytes);
      }
      if (c.outcome !== 'invalid-target') assertProgress(positions);
      assert.equal(sha256Of(real), digest, 'a plan writes nothing');
      const native = c.native && nativeLines(nativeTool, c.native, real);
      if (native) assert.deepEqual([asCommandLine(r.message, c.cli)], native);
    });
  }

  test('requests outside what the page can ask are refused before the file is read', () => {
    writeExe(t.dir, 'game.exe', 4096, v1);
    const asks = [
      [1920, 1080, 3, -1],
      [1920, 1080, 0, -2],
      [1920, 1080, 0, 100.5],
      [1920, 1080, 0, 2 ** 64],
      [1920.5, 1080, 0, -1],
      [70000, 1080, 0, -1],
    ];
    for (const ask of asks) {
      const positions = [];
      const r = t.engine.plan(t.file('game.exe'), ...ask, (p) => positions.push(p));
      assert.equal(r.outcome, 'invalid-target', String(ask));
      assert.deepEqual(positions, [], 'nothing read');
    }
  });

  test('a file that cannot be read', () => {
    const r = t.engine.plan(t.file('missing.exe'), 1920, 1080, 0, -1);
    assert.equal(r.outcome, 'failed');
    assert.equal(r.message, "cannot open file 'missing.exe': No such file or directory");
    assert.equal(r.newBytes.length, 0);
  });
});

// The worker's block reads throw the browser's NotReadableError once the
// picked file changed on disk; post.js's readError turns it into the read's
// failure. Here NODEFS's read fails so from its second block on.
describe('a file that changed since it was picked', () => {
  const changed = "changed since it was picked: pick it again";
  test('status and plan say so as their outcome, and no run leaks the module\'s memory', () => {
    writeExe(t.dir, 'game.exe', 2 * BLOCK + 5, [[BLOCK + 7, inCode(1, 640, 480)]]);
    const nodefs = t.engine.FS.filesystems.NODEFS.stream_ops;
    const read = nodefs.read;
    nodefs.read = (stream, buffer, offset, length, position) => {
      if (position > 0) throw t.engine.readError(new DOMException('The file changed.', 'NotReadableError'));
      return read(stream, buffer, offset, length, position);
    };
    try {
      const heaps = [];
      for (let i = 0; i < 20; ++i) {
        const seen = t.engine.status(t.file('game.exe'), true);
        assert.deepEqual(seen, { outcome: 'changed', message: changed, sha256: '', stretches: [] });
        const plan = t.engine.plan(t.file('game.exe'), 1920, 1080, 0, -1);
        assert.equal(plan.outcome, 'changed');
        assert.equal(plan.message, changed);
        assert.equal(plan.newBytes.length, 0);
        heaps.push(t.engine.HEAPU8.length);
      }
      assert.equal(heaps[heaps.length - 1], heaps[0], `the heap grew: ${heaps}`);
    } finally {
      nodefs.read = read;
    }
    assert.equal(t.engine.status(t.file('game.exe'), false).outcome, 'found', 'read again once it reads');
  });

  test('readError: the browser\'s failures as the file system\'s errors', () => {
    // Emscripten's errno numbers (WASI's), which the module's FS exposes no table of.
    const cases = [
      [new DOMException('changed', 'NotReadableError'), 72],  // ESTALE
      [new DOMException('gone', 'NotFoundError'), 72],
      [new RangeError('Array buffer allocation failed'), 48],  // ENOMEM
      [new Error('anything else'), 29],  // EIO
    ];
    for (const [error, errno] of cases) {
      const thrown = t.engine.readError(error);
      assert.ok(thrown instanceof t.engine.FS.ErrnoError, error.name);
      assert.equal(thrown.errno, errno, error.name);
    }
  });
});

describe('words without a read', () => {
  test('the name as shown, a folder, a changed file, a screen of unknown size', () => {
    fs.mkdirSync(t.real('Velkaro'), { recursive: true });
    const cases = [
      { said: t.engine.notRegularFile('Velkaro'), expected: "cannot open file 'Velkaro': not a regular file",
        native: ['status'], file: t.real('Velkaro') },
      { said: t.engine.shownName('rtl-\u202Eexe.gnp'), expected: 'rtl-\\342\\200\\256exe.gnp' },
      { said: t.engine.shownName('a\\b\n.exe'), expected: 'a\\\\b\\n.exe' },
      { said: t.engine.shownName('Gr\u00F6\u00DFe.exe'), expected: 'Gr\u00F6\u00DFe.exe' },
      { said: t.engine.changedSincePicked('a.exe'), expected: 'changed since it was picked: pick it again' },
      { said: t.engine.screenSizeUnknown(), expected: 'its size in pixels cannot be told from this page ' +
          '(is it zoomed?): set the zoom to 100 %, or choose a size below' },
    ];
    for (const c of cases) {
      assert.equal(c.said, c.expected);
      const native = c.native && nativeLines(nativeTool, c.native, c.file);
      if (native) assert.deepEqual(native, [c.expected]);
    }
  });
});

describe('the page\'s own words', () => {
  // Templates the page fills in: {0}, {1} stand for what only it knows.
  test('pageWords: each sentence with its arguments where the page puts them', () => {
    assert.deepEqual({ ...t.engine.pageWords() }, {
      patchLabel: 'Patch {0}',
      restoreLabel: 'Restore {0} to 640 x 480',
      readAgainLabel: 'Read {0} again',
      writeInPlaceLabel: 'Write into {0} itself',
      reading: 'Reading {0}',
      checking: 'Checking {0}',
      cancelledReading: 'Cancelled: reading {0}.',
      cancelledChecking: 'Cancelled: checking {0}.',
      downloadPatched: 'Download the patched {0}',
      downloadRestored: 'Download the restored {0}',
      writeRefused: 'Writing into {0} was not allowed; nothing changed.',
      putBack: '{0} The original bytes were put back.',
      announcement: '{0}: {1}',
      sameName: '{0} ({1})',
      size: '{0} x {1}',
      exeFileType: 'Windows program',
    });
  });

  test('stretchChoice: a stretch to pick, its offset in decimal and hexadecimal', () => {
    const cases = [
      { args: [1, 255, 1280, 720], expected: 'Velkaro 1 at offset 255 (0xff), now 1280 x 720' },
      { args: [2, 0, 640, 480], expected: 'Velkaro 2 at offset 0 (0x0), now 640 x 480' },
      { args: [1, 5 * GiB, 3840, 2160], expected: 'Velkaro 1 at offset 5368709120 (0x140000000), now 3840 x 2160' },
    ];
    for (const c of cases) assert.equal(t.engine.stretchChoice(...c.args), c.expected);
  });
});

describe('readBack', () => {
  test('the bytes and the stretch they make, at the offset', () => {
    const offset = 5000;
    writeExe(t.dir, 'game.exe', 8192, [[offset, inCode(1, 1920, 1080)], [7000, Uint8Array.of(1, 2, 3, 4, 5, 6, 7, 8)]]);
    const cases = [
      { name: 'as written', at: offset, bytes: stretch(1, 1920, 1080), ok: true },
      { name: 'other bytes there', at: offset, bytes: stretch(1, 2560, 1440), ok: false },
      { name: 'one byte off', at: offset + 1, bytes: stretch(1, 1920, 1080), ok: false },
      { name: 'the same bytes, but no stretch', at: 7000, bytes: Uint8Array.of(1, 2, 3, 4, 5, 6, 7, 8), ok: false },
      { name: 'past the end', at: 8190, bytes: stretch(1, 1920, 1080), ok: false },
    ];
    for (const c of cases) {
      const r = t.engine.readBack(t.file('game.exe'), c.at, c.bytes);
      const hex = c.at.toString(16);
      const message = c.ok
        ? `patched 'game.exe' at offset ${c.at} (0x${hex})`
        : `the bytes read back from 'game.exe' differ from those written; the bytes at offset ${c.at} (0x${hex}) ` +
          'could not be restored';
      assert.deepEqual(r, { ok: c.ok, message }, c.name);
    }
    assert.deepEqual(t.engine.readBack(t.file('missing.exe'), offset, stretch(1, 1920, 1080)), {
      ok: false,
      message: "cannot open file 'missing.exe': No such file or directory",
    });
  });

  test('past 2 GiB and past 4 GiB in a sparse file', () => {
    const past2 = 2 * GiB + 5;
    const past4 = 4 * GiB + 7;
    // Where an offset cut to 32 bits would land instead of past4: another stretch.
    const puts = [
      [past4 - 4 * GiB, inCode(2, 1280, 720)],
      [past2, inCode(1, 640, 480)],
      [past4, inCode(2, 1920, 1080)],
    ];
    writeExe(t.dir, 'big.exe', 4 * GiB + MiB, puts);
    const cases = [
      { at: past2, bytes: stretch(1, 640, 480), ok: true },
      { at: past4, bytes: stretch(2, 1920, 1080), ok: true },
      { at: past4, bytes: stretch(2, 1280, 720), ok: false },
    ];
    for (const c of cases) assert.equal(t.engine.readBack(t.file('big.exe'), c.at, c.bytes).ok, c.ok, String(c.at));
  });
});

describe('sizes', () => {
  test('parseSize: the command line\'s WxH rules and refusals', () => {
    const cases = [
      { text: '1920x1080', size: [1920, 1080] },
      { text: '2560X1440', size: [2560, 1440] },
      { text: '640x480', size: [640, 480] },
      { text: '1920 x 1080', size: [1920, 1080] },
      { text: ' 1920x1080 ', size: [1920, 1080] },
      { text: '1920\u00D71080', size: [1920, 1080] },
      { text: '1920 1080', refusal: "'1920 1080' is not a size: write it as WxH in digits 0-9, e.g. 2560x1440" },
      { text: 'native', refusal: "'native' is not a size: write it as WxH in digits 0-9, e.g. 2560x1440" },
      { text: '', refusal: "'' is not a size: write it as WxH in digits 0-9, e.g. 2560x1440" },
      {
        text: '100x100',
        refusal: "'100x100' is outside the sizes the game can take: a width of 640 to 16384 and a height of 480 to 16384",
      },
      {
        text: '99999999x1080',
        refusal:
          "'99999999x1080' is outside the sizes the game can take: a width of 640 to 16384 and a height of 480 to 16384",
      },
      {
        text: '1000x1000',
        refusal: "'1000x1000' has an aspect ratio that no display has: width / height must be 1.2 to 5.4",
      },
    ];
    for (const c of cases) {
      const r = t.engine.parseSize(c.text);
      if (c.size) {
        assert.deepEqual(r, { ok: true, width: c.size[0], height: c.size[1], message: '' }, c.text);
        continue;
      }
      assert.equal(r.ok, false, c.text);
      assert.equal(r.message, c.refusal);
      // The command line says the same, where it also takes 'native'.
      const native = nativeLines(nativeTool, ['patch', '--dry-run', '--resolution', c.text], t.real('none.exe'));
      if (native && c.text !== 'native') {
        const said = native[0].replace(/^--resolution: /, '');
        assert.ok(said === c.refusal || said === c.refusal + ", or 'native'", `${said} / ${c.refusal}`);
      }
    }
  });

  test('knownSizes and originalSize', () => {
    const sizes = t.engine.knownSizes();
    const names = sizes.map((s) => s.size);
    assert.deepEqual(names, [
      '1280x720', '1366x768', '1920x1080', '1280x800', '1440x900', '1600x900',
      '1680x1050', '1920x1200', '2560x1080', '2560x1440', '3440x1440', '3840x2160',
    ]);
    for (const s of sizes) assert.equal(`${s.width}x${s.height}`, s.size);
    assert.deepEqual(t.engine.originalSize, { width: 640, height: 480 });
  });
});
