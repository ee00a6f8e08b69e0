// Writes the page's catalogs when the site is built, from the engine's own
// (po/page/ built into the module): for each language, words/<tag>.js, the
// page's texts as { english: said } for words.js to take, and
// manifest.<tag>.webmanifest, the manifest with its texts in that language.
// The pseudo-languages' come out of the same lookups, so the page and the
// engine say the same thing in each.
//   node page_catalogs.mjs velkaro-engine.js manifest.webmanifest OUT_DIR TAG...
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const [modulePath, manifestPath, outDir, ...tags] = process.argv.slice(2);
if (!outDir || tags.length === 0) {
  console.error('usage: node page_catalogs.mjs velkaro-engine.js manifest.webmanifest OUT_DIR TAG...');
  process.exit(2);
}
const engine = await createRequire(import.meta.url)(path.resolve(modulePath))();
const manifest = JSON.parse(fs.readFileSync(manifestPath, 'utf8'));
fs.mkdirSync(path.join(outDir, 'words'), { recursive: true });

// The file is replaced whole, and only when it changes, so a build that
// changes no text leaves the site's files (and the service worker's cache) as they are.
function write(file, text) {
  if (fs.existsSync(file) && fs.readFileSync(file, 'utf8') === text) return;
  fs.writeFileSync(file + '.new', text);
  fs.renameSync(file + '.new', file);
}

for (const tag of tags) {
  const chosen = engine.useLanguage([tag]);
  if (chosen !== tag) {
    console.error(`page_catalogs: the engine speaks no ${tag} (it chose ${chosen})`);
    process.exit(1);
  }
  const table = engine.pageCatalog();
  write(path.join(outDir, 'words', tag + '.js'),
        '// Generated from po/page/ by web/page_catalogs.mjs.\n' +
        `self.velkaroWords.use(${JSON.stringify(tag)}, ${JSON.stringify(table, null, 1)});\n`);
  const translated = { ...manifest, lang: tag, dir: tag === 'ar-XB' ? 'rtl' : 'ltr' };
  for (const key of ['name', 'short_name', 'description']) {
    if (typeof manifest[key] === 'string' && table[manifest[key]]) translated[key] = table[manifest[key]];
  }
  write(path.join(outDir, `manifest.${tag}.webmanifest`), JSON.stringify(translated, null, 2) + '\n');
}
