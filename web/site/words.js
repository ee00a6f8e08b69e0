// The page's language and its own texts in it, for the page and its worker
// alike. The language is the first of the browser's (navigator.languages)
// that the product speaks, as the engine's ChooseLanguage picks, unless the
// address names one (?lang=de); nothing is stored. A language's texts come
// from words/<tag>.js, which the build writes from po/page/: English is the
// texts as written. On the page this runs before the body is shown: a page in
// another language stays hidden (html.words-pending, style.css) until app.js
// has put its texts in, so English never shows first.
'use strict';

(() => {
  // The language of one name (a BCP 47 tag "pt-BR", "zh-Hans-CN", or a POSIX
  // locale "de_DE.UTF-8"), as the product's tag; null for one it does not speak.
  function languageOf(name) {
    const whole = String(name).split(/[.@]/)[0].toLowerCase().replace(/_/g, '-');
    if (whole === 'qps-ploc') return 'en-XA';
    if (whole === 'qps-plocm') return 'ar-XB';
    const [lang, ...rest] = whole.split('-');
    const script = rest.find((part) => part.length === 4) || '';
    const region = rest.find((part) => part.length === 2 || /^\d{3}$/.test(part)) || '';
    if (lang === 'en' && region === 'xa') return 'en-XA';
    if (lang === 'ar' && region === 'xb') return 'ar-XB';
    if (lang === 'c' || lang === 'posix' || lang === 'en') return 'en';
    if (['de', 'fr', 'es', 'it', 'pl', 'ru', 'ja'].includes(lang)) return lang;
    if (lang === 'pt') return 'pt-BR';
    if (lang === 'zh') {
      if (script) return script === 'hans' ? 'zh-CN' : null;
      return ['', 'cn', 'sg', 'my'].includes(region) ? 'zh-CN' : null;
    }
    return null;
  }

  // The first of `preferred` that the product speaks; English when none.
  function chooseLanguage(preferred) {
    for (const name of preferred) {
      const tag = languageOf(name);
      if (tag) return tag;
    }
    return 'en';
  }

  let table = {};
  let language = 'en';

  const words = {
    languageOf,
    chooseLanguage,
    language: () => language,
    isRightToLeft: (tag) => tag === 'ar-XB',
    // Takes a language's texts, keyed by English (after its context and U+0004
    // where it has one); words/<tag>.js calls this.
    use(tag, texts) {
      language = tag;
      table = texts;
    },
    // `english` in the page's language, or `english` itself where it has none.
    Tr: (english) => words.TrC('', english),
    // The same, for a short English that other places say too ("Cancel"): `context` tells them apart.
    TrC: (context, english) => {
      const key = context ? context + '\u0004' + english : english;
      return Object.prototype.hasOwnProperty.call(table, key) ? table[key] : english;
    },
    // Marks a text for the catalogs without translating it here.
    Untranslated: (english) => english,
    // `pattern` with each {name} of `args` replaced by its value; any other brace kept.
    Fill: (pattern, args) => pattern.replace(/\{([^{}]*)\}/g, (all, name) =>
      (Object.prototype.hasOwnProperty.call(args, name) ? String(args[name]) : all)),
    // Resolves once the page's language's texts are in (at once for English;
    // English, too, when they cannot be loaded).
    ready: Promise.resolve(),
  };
  self.velkaroWords = words;

  if (typeof document === 'undefined') return;  // the worker: it loads the texts the page tells it
  const asked = new URLSearchParams(window.location.search).get('lang');
  const chosen = chooseLanguage(asked ? [asked] : (navigator.languages || [navigator.language || '']));
  const root = document.documentElement;
  root.lang = chosen;
  root.dir = words.isRightToLeft(chosen) ? 'rtl' : 'ltr';
  if (chosen === 'en') return;
  root.classList.add('words-pending');
  // Hidden at once, too, since style.css may still be on its way: a rule set
  // here (not a <style>, which the page's policy refuses).
  root.style.visibility = 'hidden';
  words.ready = new Promise((resolve) => {
    const script = document.createElement('script');
    script.src = 'words/' + chosen + '.js';
    script.onload = resolve;
    script.onerror = () => {  // shown in English rather than not at all
      root.lang = 'en';
      root.dir = 'ltr';
      resolve();
    };
    document.head.appendChild(script);
  });
})();
