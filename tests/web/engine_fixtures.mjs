// What the WebAssembly module's tests share: the module loaded in Node with a
// temporary folder mounted through NODEFS, executables built of filler bytes
// with stretches put in (the layouts of tests/support/stretch_files.h), and
// the native velkaro-patch, when it is built, to compare words with.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

export const kFill = 0x90;
export const MiB = 1 << 20;
export const GiB = 2 ** 30;

// A file's SHA-256 as the page hands it to the engine: 32 bytes.
export const digestOf = (bytes) => new Uint8Array(crypto.createHash('sha256').update(bytes).digest());

// What the engine says of a file that changed since it was picked, after its name.
export const changedSincePicked = 'changed since it was picked: pick it again';

// Each edition's signature (its stretch holding 640 x 480) and where its two
// 16-bit little-endian fields are: the patch table's, written by the build
// (tests/support/edition_bytes) at the path the test is given in
// VELKARO_EDITION_BYTES.
const editionBytes = process.env.VELKARO_EDITION_BYTES;
assert.ok(editionBytes, 'VELKARO_EDITION_BYTES names no file: run the tests through CTest');
const { kEditions } = await import(pathToFileURL(editionBytes).href);

// The edition's stretch holding `width` x `height`.
export function stretch(edition, width, height) {
  const e = kEditions[edition];
  const bytes = Uint8Array.from(e.signature);
  bytes[e.width] = width & 0xff;
  bytes[e.width + 1] = width >> 8;
  bytes[e.height] = height & 0xff;
  bytes[e.height + 1] = height >> 8;
  return bytes;
}

// The stretch as it lies in the game's code: followed by 00 00, the height
// constant's high half.
export function inCode(edition, width, height) {
  return Uint8Array.from([...stretch(edition, width, height), 0, 0]);
}

// Loads the module and mounts a fresh temporary folder at /in; `file(name)`
// is a file's path there as the module sees it, `real(name)` as Node does.
export async function loadEngine(modulePath) {
  const require = createRequire(import.meta.url);
  const engine = await require(path.resolve(modulePath))();
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velkaro-web-'));
  engine.FS.mkdir('/in');
  engine.FS.mount(engine.FS.filesystems.NODEFS, { root: dir }, '/in');
  return {
    engine,
    dir,
    file: (name) => '/in/' + name,
    real: (name) => path.join(dir, name),
    cleanUp: () => {
      engine.FS.unmount('/in');
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Writes `name` in `dir`: `size` filler bytes with each [offset, bytes] of
// `puts` written in. Sizes beyond a few MiB are made sparse: a hole, then the
// bytes put in (only `puts` then hold anything but zeros).
export function writeExe(dir, name, size, puts) {
  const target = path.join(dir, name);
  if (size > 64 * MiB) {
    const fd = fs.openSync(target, 'w');
    fs.ftruncateSync(fd, size);
    for (const [offset, bytes] of puts) fs.writeSync(fd, bytes, 0, bytes.length, offset);
    fs.closeSync(fd);
    return target;
  }
  const bytes = Buffer.alloc(size, kFill);
  for (const [offset, put] of puts) bytes.set(put, offset);
  fs.writeFileSync(target, bytes);
  return target;
}

// What the native tool prints when run on `file` (a real path) with `args`
// before it, in the file's folder so that it names the file as the module
// does: its output's lines and then its error output's, without the
// "velkaro-patch: " before a failure nor the "NAME: " before a line about the
// file; null when the tool is not there.
export function nativeLines(tool, args, file) {
  if (!tool || !fs.existsSync(tool)) return null;
  const name = path.basename(file);
  const run = spawnSync(tool, [...args, name], { encoding: 'utf8', cwd: path.dirname(file) });
  assert.equal(run.error, undefined, `${tool} did not run`);
  const lines = (run.stdout + run.stderr).split('\n').filter((line) => line !== '');
  return lines
    .map((line) => line.replace(/^velkaro-patch: /, ''))
    .map((line) => (line.startsWith(name + ': ') ? line.slice(name.length + 2) : line));
}

// Checks that `positions`, as onProgress got them, run from 0 to 255 and never back.
export function assertProgress(positions) {
  assert.ok(positions.length >= 2, `progress: ${positions}`);
  assert.equal(positions[0], 0);
  assert.equal(positions.at(-1), 255);
  for (let i = 1; i < positions.length; ++i) assert.ok(positions[i] > positions[i - 1], `progress: ${positions}`);
}
