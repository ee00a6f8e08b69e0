// No file of the built site, nor the site's ZIP as the release packs it
// (packaging/zip-site) nor any file in it, is taken by the module for a game's
// exe: the engine's own .js above all, which carries its WebAssembly inside.
// Usage: node site_unrecognised_test.mjs velkaro-engine.js SITE_DIR PYTHON ZIP_SITE
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { loadEngine } from './engine_fixtures.mjs';

const [modulePath, siteDir, python, zipSite] = process.argv.slice(2);

let t;  // the loaded engine and its folder
before(async () => {
  t = await loadEngine(modulePath);
  t.engine.FS.mkdir('/site');
  t.engine.FS.mount(t.engine.FS.filesystems.NODEFS, { root: path.resolve(siteDir) }, '/site');
});
after(() => {
  t.engine.FS.unmount('/site');
  t.cleanUp();
});

// Every file below `dir` (a real folder), relative to it.
function filesBelow(dir) {
  return fs
    .readdirSync(dir, { recursive: true, withFileTypes: false })
    .filter((name) => fs.statSync(path.join(dir, name)).isFile())
    .sort();
}

// What the module says of each file below `real`, which it sees at `mounted`:
// those it takes for a game's, each with its outcome and stretches.
function recognised(real, mounted) {
  const names = filesBelow(real);
  assert.ok(names.length > 0, `no file below ${real}`);
  const taken = [];
  for (const name of names) {
    const r = t.engine.status(`${mounted}/${name}`, false);
    if (r.outcome !== 'not-found' || r.stretches.length !== 0) {
      taken.push({ name, outcome: r.outcome, message: r.message, stretches: r.stretches });
    }
  }
  return { names, taken };
}

test('no file of the site is taken for a game\'s', () => {
  const { names, taken } = recognised(siteDir, '/site');
  assert.ok(names.includes('velkaro-engine.js'), `the site holds: ${names}`);
  assert.deepEqual(taken, []);
});

test('neither the site\'s ZIP nor any file in it is taken for a game\'s', () => {
  const zip = t.real('velkaro-widescreen-web.zip');
  const packed = spawnSync(python, [zipSite, siteDir, zip, 'velkaro-widescreen-web'], { encoding: 'utf8' });
  assert.equal(packed.status, 0, `zip-site: ${packed.stderr}`);
  const unpacked = spawnSync(python, ['-m', 'zipfile', '-e', zip, t.real('unzipped')], { encoding: 'utf8' });
  assert.equal(unpacked.status, 0, `unzip: ${unpacked.stderr}`);
  const { names, taken } = recognised(t.dir, '/in');
  assert.ok(names.includes(path.join('unzipped', 'velkaro-widescreen-web', 'velkaro-engine.js')), `${names}`);
  assert.deepEqual(taken, []);
});
