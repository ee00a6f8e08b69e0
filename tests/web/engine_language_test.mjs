// The module and the page in a language, in Node: the page's choice of
// language (web/site/words.js) is the engine's (ChooseLanguage), the engine
// speaks the language it is told from then on, its own texts and the page's,
// and the catalogs the build writes for the page are what the engine says.
// Usage: node engine_language_test.mjs velkaro-engine.js SITE_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';
import { before, describe, test } from 'node:test';

import { loadEngine } from './engine_fixtures.mjs';

const [modulePath, siteDir] = process.argv.slice(2);

// words.js as the worker runs it: no document, `self` the global.
function loadWords(catalog) {
  const context = { self: {} };
  vm.createContext(context);
  vm.runInContext(fs.readFileSync(path.join(siteDir, 'words.js'), 'utf8'), context);
  if (catalog) vm.runInContext(fs.readFileSync(path.join(siteDir, 'words', catalog + '.js'), 'utf8'), context);
  return context.self.velkaroWords;
}

let engine;
before(async () => {
  ({ engine } = await loadEngine(modulePath));
});

describe('the language chosen', () => {
  const cases = [
    // the preferred languages, most preferred first; the language chosen
    [['de'], 'de'],
    [['de-AT'], 'de'],
    [['de_DE.UTF-8@euro'], 'de'],
    [['FR-ca'], 'fr'],
    [['es-419'], 'es'],
    [['pt'], 'pt-BR'],
    [['pt-PT'], 'pt-BR'],
    [['zh'], 'zh-CN'],
    [['zh-Hans'], 'zh-CN'],
    [['zh-Hans-TW'], 'zh-CN'],
    [['zh-SG'], 'zh-CN'],
    [['zh-TW', 'ja'], 'ja'],
    [['zh-Hant-CN', 'ru'], 'ru'],
    [['zh-HK'], 'en'],
    [['eo', 'xx', 'pl'], 'pl'],
    [['en-GB', 'de'], 'en'],
    [['en-XA'], 'en-XA'],
    [['ar-XB'], 'ar-XB'],
    [['ar', 'de'], 'de'],
    [['qps-ploc'], 'en-XA'],
    [['qps-plocm'], 'ar-XB'],
    [[], 'en'],
    [[''], 'en'],
  ];
  const words = loadWords();
  for (const [preferred, chosen] of cases) {
    test(JSON.stringify(preferred), () => {
      assert.equal(words.chooseLanguage(preferred), chosen, 'the page');
      assert.equal(engine.useLanguage(preferred), chosen, 'the engine');
    });
  }
});

describe('the engine in a language', () => {
  test("says the page's texts in it, and English again once told so", () => {
    engine.useLanguage(['en']);
    const english = engine.pageCatalog();
    assert.equal(english['No file chosen yet.'], 'No file chosen yet.');
    assert.ok(Object.entries(english).every(([key, said]) => key.endsWith(said)), 'English is the English');
    engine.useLanguage(['de']);
    const german = engine.pageCatalog();
    assert.deepEqual(Object.keys(german), Object.keys(english));
    assert.equal(german['No file chosen yet.'], 'Noch keine Datei gewählt.');
    assert.equal(german['page\u0004Cancel'], 'Abbrechen', 'a context keys its text');
    engine.useLanguage(['en-XA']);
    assert.equal(engine.pageCatalog()['This screen: {size}'].startsWith('[Ţĥíš šçŕééñ: {size} '), true,
                 'the pseudo-language keeps the placeholder');
    engine.useLanguage(['en']);
    assert.deepEqual(engine.pageCatalog(), english);
  });

  test('the catalogs the build wrote for the page are the engine\'s', () => {
    for (const file of fs.readdirSync(path.join(siteDir, 'words'))) {
      const tag = path.basename(file, '.js');
      const words = loadWords(tag);
      assert.equal(words.language(), tag);
      engine.useLanguage([tag]);
      const said = engine.pageCatalog();
      for (const [key, text] of Object.entries(said)) {
        const [context, english] = key.includes('\u0004') ? key.split('\u0004') : ['', key];
        assert.equal(words.TrC(context, english), text, `${tag}: ${key}`);
      }
      const manifest = JSON.parse(fs.readFileSync(path.join(siteDir, `manifest.${tag}.webmanifest`), 'utf8'));
      assert.equal(manifest.lang, tag);
      assert.equal(manifest.dir, tag === 'ar-XB' ? 'rtl' : 'ltr');
      assert.equal(manifest.description, words.Tr('Makes the 640 x 480 mode of Velkaro 1 and Velkaro 2 come up wider.'));
    }
    engine.useLanguage(['en']);
  });
});

describe("the page's lookups", () => {
  const words = loadWords('fr');
  const cases = [
    // what is looked up, what the French page says
    [() => words.Tr('No file chosen yet.'), "Aucun fichier choisi pour l'instant."],
    [() => words.Tr('Cancel'), 'Cancel', 'the text has a context: without it, it is not the same text'],
    [() => words.TrC('page', 'Cancel'), 'Annuler'],
    [() => words.Tr('Not a text of the page'), 'Not a text of the page'],
    [() => words.Tr('constructor'), 'constructor', 'no property of an object is taken for a text'],
    [() => words.Fill(words.Tr('Unknown request: {request}'), { request: '{x}' }), 'Requête inconnue\u00a0: {x}'],
    [() => words.Fill('{a} {b} {a} {c', { a: 1, b: '' }), '1  1 {c'],
    [() => words.Fill('{a}', { a: '{b}', b: 2 }), '{b}', 'a value is not filled in again'],
  ];
  for (const [lookup, said, why] of cases) {
    test(said + (why ? ` (${why})` : ''), () => assert.equal(lookup(), said));
  }
});
