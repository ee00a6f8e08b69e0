#!/usr/bin/python3
"""The web page driven in headless Chromium.

Each case starts a fresh browser with an empty profile, serves the built site
from 127.0.0.1 on a free port, gives the page small executables made here
(filler bytes with the game's code put in) and checks what it shows and the
file it hands back, byte for byte, against the file this script expects.

    page_test.py --site build-web/web/site --axe web/node_modules/axe-core/axe.min.js \\
                 --editions build-web/tests/support/edition_bytes.sh CASE...
    page_test.py --list
"""

import argparse
import base64
import contextlib
import functools
import hashlib
import http.server
import math
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.keys import Keys
except ImportError:  # --list needs none of it; running a case says what is missing
    webdriver = None

CHROMIUM = '/usr/lib/chromium/chromium' if os.path.exists('/usr/lib/chromium/chromium') else '/usr/bin/chromium'
CHROMEDRIVER = '/usr/bin/chromedriver'
FILL = 0x90
MIB = 1 << 20

# The game's code as it lies in each edition's executable: the signature with
# 640 and 480 in two little-endian 16-bit fields, then the height's high half;
# (code, width_at, height_at) per edition, read by main() from the patch
# table's bytes that the build writes (--editions).
SIGNATURES = {}


def read_editions(file):
    """The editions of the shell file the build writes (edition_bytes.sh)."""
    values = {}
    with open(file, encoding='ascii') as f:
        for line in f:
            name, sep, value = line.strip().partition('=')
            if sep and name.startswith('edition') and '(' not in name:
                values[name] = value
    editions = {}
    for number in sorted({int(name[len('edition'):].split('_')[0]) for name in values}):
        prefix = 'edition%d_' % number
        code = bytes.fromhex(values[prefix + 'signature']) + b'\x00\x00'
        editions[number] = (code, int(values[prefix + 'width_at']), int(values[prefix + 'height_at']))
    return editions


def stretch(edition, width, height):
    code, width_at, height_at = SIGNATURES[edition]
    b = bytearray(code)
    b[width_at:width_at + 2] = width.to_bytes(2, 'little')
    b[height_at:height_at + 2] = height.to_bytes(2, 'little')
    return bytes(b)


def exe(size, *placed):
    """`size` filler bytes with (offset, edition, width, height) stretches put in."""
    b = bytearray([FILL]) * size
    for offset, edition, width, height in placed:
        s = stretch(edition, width, height)
        b[offset:offset + len(s)] = s
    return bytes(b)


class Failure(AssertionError):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def wait_for(what, condition, timeout=20.0):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure('timed out waiting for ' + what)
        time.sleep(0.05)


class Site:
    """The built site served from 127.0.0.1 on a free port, until stopped."""

    def __init__(self, root):
        # The folder is looked up per request, so that serve() swaps the whole site at once.
        handler = lambda *args, **kwargs: Quiet(*args, directory=args[2].root, **kwargs)  # noqa: E731
        self.server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.server.root = root
        self.server.held = {}
        self.url = 'http://127.0.0.1:%d/' % self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def serve(self, root):
        self.server.root = root

    def hold(self, path):
        """Holds the answers to `path` ('/words/de.js') until the Hold returned is released."""
        held = Hold()
        self.server.held[path] = held
        return held

    def stop(self):
        if self.server:
            for held in self.server.held.values():
                held.answer.set()
            self.server.shutdown()
            self.server.server_close()
            self.server = None


class Hold:
    """A request the server holds: `asked` is set once it came, and it is answered once `answer` is."""

    def __init__(self):
        self.asked = threading.Event()
        self.answer = threading.Event()


class Quiet(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.webmanifest': 'application/manifest+json',
                      '.js': 'text/javascript'}

    def do_GET(self):
        held = self.server.held.get(self.path.split('?')[0])
        if held:
            held.asked.set()
            held.answer.wait()
        super().do_GET()

    def log_message(self, *args):
        pass


class Page:
    """One fresh headless Chromium on the served page, and what a case does with it.

    `screen` is the screen Chromium pretends to ('1920x1080'), `scale` the
    system's scale, `zoom` the browser's zoom of the page (a default zoom
    level in the profile, as the user's Ctrl and + leave it) and `lang` the
    browser's own language ('de', as its --lang gives it).
    """

    def __init__(self, env, work, screen=None, scale=None, zoom=None, lang=None):
        self.env = env
        self.work = work
        self.downloads = os.path.join(work, 'downloads')
        os.makedirs(self.downloads)
        self.site = Site(env.site)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for arg in ('--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                    '--disable-background-networking', '--disable-component-update', '--disable-sync',
                    '--disable-dev-shm-usage', '--window-size=1024,900',
                    '--user-data-dir=' + os.path.join(work, 'profile')):
            options.add_argument(arg)
        if screen:
            options.add_argument('--screen-info={%s}' % screen)
        if scale:
            options.add_argument('--force-device-scale-factor=%s' % scale)
        if lang:
            options.add_argument('--lang=' + lang)
        prefs = {'download.default_directory': self.downloads, 'download.prompt_for_download': False}
        if lang:
            prefs['intl'] = {'accept_languages': lang}
        if zoom:
            prefs['partition'] = {'default_zoom_level': {'x': math.log(zoom) / math.log(1.2)}}
        options.add_experimental_option('prefs', prefs)
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(60)
        self.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                    {'behavior': 'allow', 'downloadPath': self.downloads})

    def close(self):
        try:
            self.driver.quit()
        finally:
            self.site.stop()

    # ---- the page

    def open(self, query=''):
        self.driver.get(self.site.url + query)
        self.wait_ready()

    def wait_ready(self):
        wait_for('the common sizes from the engine',
                 lambda: self.js("return document.getElementById('size-list').options.length") > 0)

    def open_under_service_worker(self):
        """Opens the page, waits for its service worker, and loads it again under it."""
        self.open()
        self.js_async('const done = arguments[arguments.length - 1];'
                      'navigator.serviceWorker.ready.then(() => done(""));')
        self.driver.refresh()
        wait_for('the page controlled by the service worker',
                 lambda: self.js('return !!navigator.serviceWorker.controller'))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def js_async(self, script, *args):
        return self.driver.execute_async_script(script, *args)

    def by_id(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def fixture(self, name, data):
        path = os.path.join(self.work, 'in', name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def give(self, *paths):
        before = len(self.driver.find_elements(By.CSS_SELECTOR, '#files > li'))
        self.by_id('file-input').send_keys('\n'.join(paths))
        return self.wait_read(before + len(paths))

    def wait_read(self, count, timeout=60):
        items = wait_for('%d files listed' % count,
                         lambda: (lambda li: li if len(li) == count else None)(
                             self.driver.find_elements(By.CSS_SELECTOR, '#files > li')))
        for item in items:
            wait_for('the status of a file', lambda item=item: self.text(item, '.file-message'), timeout)
        return items

    @staticmethod
    def text(item, css):
        return item.find_element(By.CSS_SELECTOR, css).get_attribute('textContent')

    def choose_size(self, kind, value=None):
        if kind == 'typed':
            field = self.by_id('size-text')
            field.clear()
            field.send_keys(value)
        elif kind == 'known':
            self.js("const l = document.getElementById('size-list'); l.value = arguments[0];"
                    "l.dispatchEvent(new Event('change'));", value)
            check(self.by_id('size-list').get_attribute('value') == value, value + ' is in the common sizes')
        self.by_id('size-' + kind).click()

    def act(self, item, button, timeout=60):
        self.js("arguments[0].querySelector('.result-message').textContent = ''", item)
        item.find_element(By.CSS_SELECTOR, '.' + button).click()
        return wait_for('the result of ' + button, lambda: self.text(item, '.result-message')
                        or self.by_id('size-error').text, timeout)

    def download(self, item, name):
        link = item.find_element(By.CSS_SELECTOR, '.download')
        check(link.is_displayed(), 'a download is offered')
        check(link.get_attribute('download') == name, 'the download is named as the original')
        link.click()
        return self.downloaded(name)

    def downloaded(self, name, timeout=30):
        path = os.path.join(self.downloads, name)
        wait_for('the download of ' + name, lambda: os.path.exists(path) and not any(
            f.endswith('.crdownload') for f in os.listdir(self.downloads)), timeout)
        with open(path, 'rb') as f:
            return f.read()

    def status(self):
        return wait_for('an announcement', lambda: self.by_id('status').get_attribute('textContent'))


# ---- the cases

def case_patch_download(page):
    """Each edition patched to a typed or listed size comes back as the original with only the stretch changed."""
    table = [
        # name, edition, offset, how the size is chosen, its value, width, height
        ('edition1-typed', 1, 0x1234, 'typed', '1920x1080', 1920, 1080),
        ('edition2-listed', 2, 0x10000 - 5, 'known', '1366x768', 1366, 768),
    ]
    page.open()
    for name, edition, offset, kind, value, width, height in table:
        original = exe(0x20000, (offset, edition, 640, 480))
        item = page.give(page.fixture(name + '/Velkaro.exe', original))[-1]
        said = page.text(item, '.file-message')
        check(hashlib.sha256(original).hexdigest() in said, name + ': the file\'s SHA-256 is shown: ' + said)
        check(('Velkaro %d at offset %d ' % (edition, offset)) in said, name + ': the edition and offset are shown')
        page.choose_size(kind, value)
        page.act(item, 'patch')
        expected = exe(0x20000, (offset, edition, width, height))
        got = page.download(item, 'Velkaro.exe')
        check(got == expected, name + ': the download is the original with the new size written')
        os.remove(os.path.join(page.downloads, 'Velkaro.exe'))


def case_screen_size(page):
    """"This screen" is the screen's mode in pixels whatever the zoom, the same in its label and in the file."""
    table = [
        # screen, system scale, browser zoom, the label's size (None: cannot be told)
        ('1920x1080', None, None, (1920, 1080)),
        ('1920x1080', None, 2, (1920, 1080)),
        ('1920x1080', None, 1.25, (1920, 1080)),
        ('800x600', 1.5, None, (800, 600)),        # 533.3 CSS pixels wide, shown as 534
        ('2560x1440', 1.5, 1.25, (2560, 1440)),
        ('1366x768', 1.25, 1.1, (1366, 768)),
        ('3840x2160', 2, 1.5, (3840, 2160)),
    ]
    unknown = engine_words(page.env, 'console.log(e.screenSizeUnknown())')
    for number, (screen, scale, zoom, mode) in enumerate(table):
        name = '%s at %s, zoom %s' % (screen, scale or 1, zoom or 1)
        other = Page(page.env, os.path.join(page.work, str(number)), screen=screen, scale=scale, zoom=zoom)
        try:
            other.open()
            label = other.by_id('screen-size').get_attribute('textContent')
            check(label == '%d x %d' % mode, name + ': the label says ' + label)
            check(other.by_id('size-screen').is_selected(), name + ': this screen is the size chosen')
            item = other.give(other.fixture('Velkaro.exe', exe(0x4000, (0x40, 1, 640, 480))))[0]
            other.act(item, 'patch')
            check(other.download(item, 'Velkaro.exe') == exe(0x4000, (0x40, 1, mode[0], mode[1])),
                  name + ': the file holds the size the label shows')
        finally:
            other.close()
    # A panel beside the page (its width is not the window's): the zoom cannot be told, nor the size.
    page.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                {'width': 640, 'height': 800, 'deviceScaleFactor': 0, 'mobile': False})
    page.open()
    check(page.by_id('screen-size').get_attribute('textContent') == unknown, 'the page says it cannot tell')
    check(not page.by_id('size-screen').is_enabled(), 'this screen cannot be chosen')
    check(page.by_id('size-known').is_selected(), 'a common size is chosen instead')


DROP = """
const [names, b64s] = arguments;
const transfer = new DataTransfer();
names.forEach((name, i) => transfer.items.add(
    new File([Uint8Array.from(atob(b64s[i]), (c) => c.charCodeAt(0))], name)));
for (const type of ['dragover', 'drop']) {
  document.getElementById('drop-zone').dispatchEvent(
      new DragEvent(type, { dataTransfer: transfer, bubbles: true, cancelable: true }));
}
"""


def case_drop(page):
    """Files dropped on the page are each read and listed, as picked ones are."""
    page.open()
    files = {'Velkaro.exe': exe(0x3000, (0x111, 1, 640, 480)), 'Velkaro2.exe': exe(0x3000, (0x222, 2, 1280, 720))}
    page.js(DROP, list(files), [base64.b64encode(b).decode() for b in files.values()])
    items = page.wait_read(2)
    for item, (name, edition, offset) in zip(items, [('Velkaro.exe', 1, 0x111), ('Velkaro2.exe', 2, 0x222)]):
        check(page.text(item, '.file-name') == name, name + ' is listed')
        check(('Velkaro %d at offset %d ' % (edition, offset)) in page.text(item, '.file-message'), name + ' is read')


def case_drop_folder(page):
    """A folder dropped from the disk is listed with the command line's sentence for it, and offers nothing."""
    folder = os.path.join(page.work, 'in', 'Velkaro')
    os.makedirs(folder)
    page.open()
    data = {'items': [], 'files': [folder], 'dragOperationsMask': 1}
    for kind in ('dragEnter', 'dragOver', 'drop'):
        page.driver.execute_cdp_cmd('Input.dispatchDragEvent', {'type': kind, 'x': 200, 'y': 200, 'data': data})
    item = page.wait_read(1)[0]
    expected = engine_words(page.env, 'console.log(e.notRegularFile("Velkaro"))')
    check(page.text(item, '.file-message') == expected, 'the folder is said to be one: ' + page.text(item, '.file-message'))
    check(page.text(item, '.file-name') == 'Velkaro', 'the folder is listed by its name')
    check(not item.find_element(By.CSS_SELECTOR, '.patch').is_enabled(), 'Patch is not offered')


def case_names(page):
    """Names show their control and bidirectional characters escaped; entries of one name are told apart."""
    page.open()
    rtl = 'rtl-\u202eexe.gnp'
    items = page.give(page.fixture(rtl, exe(0x3000, (0x40, 1, 640, 480))),
                      page.fixture('one/Velkaro.exe', exe(0x3000, (0x40, 1, 640, 480))),
                      page.fixture('two/Velkaro.exe', exe(0x3000, (0x80, 2, 640, 480))))
    shown = engine_words(page.env, 'console.log(e.shownName(%r))' % rtl)
    check(shown == 'rtl-\\342\\200\\256exe.gnp', 'the engine escapes the override: ' + shown)
    wait_for('the engine\'s name', lambda: page.text(items[0], '.file-name') == shown)
    check('\u202e' not in page.text(items[0], '.file-name'), 'no override is left in the name')
    names = [page.text(item, '.file-name') for item in items[1:]]
    labels = [item.find_element(By.CSS_SELECTOR, '.patch').get_attribute('aria-label') for item in items[1:]]
    check(names[0] != names[1] and all(n.startswith('Velkaro.exe') for n in names), 'told apart: %r' % names)
    check(labels[0] != labels[1], 'their buttons are told apart: %r' % labels)
    page.choose_size('typed', '1280x720')
    page.act(items[0], 'patch')
    link = items[0].find_element(By.CSS_SELECTOR, '.download')
    check(link.get_attribute('download') == rtl, 'the download keeps the file\'s own name')
    check(shown in link.text, 'the link shows the name escaped: ' + link.text)


def case_restore(page):
    """Restore writes 640 x 480 back whatever size is chosen."""
    page.open()
    patched = exe(0x8000, (0x4000, 1, 2560, 1080))
    item = page.give(page.fixture('Velkaro.exe', patched))[0]
    page.choose_size('typed', '1280x720')
    page.act(item, 'restore')
    check(page.download(item, 'Velkaro.exe') == exe(0x8000, (0x4000, 1, 640, 480)),
          'the download holds 640 x 480 again')


def engine_words(env, script):
    """What the engine module itself says, run in Node outside the page."""
    module = os.path.join(env.site, 'velkaro-engine.js')
    out = subprocess.run([*env.node, '-e',
                          'require(process.argv[1])().then((e) => {' + script + '})', module],
                         check=True, capture_output=True, text=True)
    return out.stdout.rstrip('\n')


def case_bad_size(page):
    """A refused size shows the engine's own sentence beside the field, announced, and offers nothing."""
    page.open()
    item = page.give(page.fixture('Velkaro.exe', exe(0x4000, (0x100, 1, 640, 480))))[0]
    for typed in ['1920', '99999x99999', 'wide']:
        expected = engine_words(page.env, 'console.log(e.parseSize(%r).message)' % typed)
        check(expected, 'the engine refuses ' + typed)
        page.choose_size('typed', typed)
        item.find_element(By.CSS_SELECTOR, '.patch').click()
        wait_for('the refusal of ' + typed, lambda: page.by_id('size-error').text == expected)
        check(page.by_id('size-text').get_attribute('aria-invalid') == 'true', typed + ': the field is marked invalid')
        wait_for('the refusal announced', lambda: page.by_id('status').get_attribute('textContent') == expected)
        check(not item.find_element(By.CSS_SELECTOR, '.download').is_displayed(), typed + ': nothing offered')
    page.choose_size('typed', '1280x720')
    page.act(item, 'patch')
    check(page.by_id('size-error').text == '', 'an accepted size clears the refusal')
    page.choose_size('typed', 'wide')
    item.find_element(By.CSS_SELECTOR, '.patch').click()
    wait_for('the refusal of wide', lambda: page.by_id('size-error').text)
    page.act(item, 'restore')
    check(page.by_id('size-error').text == '', 'Restore, which writes no chosen size, clears the refusal')


def case_size_forms(page):
    """A size typed as the list writes it, spaced, or with ×, is taken; Enter in the field patches."""
    page.open()
    one = page.give(page.fixture('one/Velkaro.exe', exe(0x4000, (0x100, 1, 640, 480))))[0]
    for number, typed in enumerate(['1920 x 1080', ' 1920x1080 ', '1920\u00d71080']):
        if number == 1:
            two = page.give(page.fixture('two/Velkaro.exe', exe(0x4000, (0x100, 2, 640, 480))))[1]
            page.act(two, 'patch')  # with two files, Enter patches the one last patched
        page.choose_size('typed', typed)
        target = one if number == 0 else two
        page.js("arguments[0].querySelector('.result-message').textContent = ''", target)
        page.by_id('size-text').send_keys(Keys.ENTER)
        wait_for('the result of Enter', lambda: page.text(target, '.result-message') or page.by_id('size-error').text)
        check(page.by_id('size-error').text == '', repr(typed) + ' is taken: ' + page.by_id('size-error').text)
        edition = 1 if number == 0 else 2
        got = page.download(target, 'Velkaro.exe')
        check(got == exe(0x4000, (0x100, edition, 1920, 1080)), repr(typed) + ': 1920 x 1080 written')
        os.remove(os.path.join(page.downloads, 'Velkaro.exe'))


def case_several_candidates(page):
    """Several stretches are listed for the user to pick; the page never guesses, and only the pick changes."""
    page.open()
    places = [(0x300, 1, 640, 480), (0x2100, 2, 1280, 720)]
    item = page.give(page.fixture('Velkaro.exe', exe(0x4000, *places)))[0]
    radios = item.find_elements(By.CSS_SELECTOR, '.candidates input[type=radio]')
    check(len(radios) == 2, 'both places are listed')
    labels = [page.text(item, 'label[for="%s"]' % r.get_attribute('id')) for r in radios]
    check(str(0x300) in labels[0] and str(0x2100) in labels[1], 'each place shows its offset: %r' % labels)
    page.choose_size('typed', '1920x1080')
    page.act(item, 'patch')
    check(not item.find_element(By.CSS_SELECTOR, '.download').is_displayed(), 'nothing offered before a pick')
    radios[1].click()
    page.act(item, 'patch')
    expected = exe(0x4000, places[0], (0x2100, 2, 1920, 1080))
    check(page.download(item, 'Velkaro.exe') == expected, 'only the picked place changed')


def case_keyboard_only(page):
    """From load to download with Tab, typing, Space and Enter; the focus stays visible."""
    page.open()
    keys = ActionChains(page.driver)

    def tab_to(what, predicate, limit=25):
        for _ in range(limit):
            keys.send_keys(Keys.TAB).perform()
            active = page.driver.switch_to.active_element
            if predicate(active):
                outline = page.js('return getComputedStyle(document.activeElement).outlineStyle')
                check(outline not in ('', 'none'), what + ' shows its focus')
                return active
        raise Failure(what + ' is not reached by Tab')

    tab_to('the file field', lambda e: e.get_attribute('id') == 'file-input')
    # The system's picker cannot be driven headless; the file goes into the field the keyboard reached.
    page.driver.switch_to.active_element.send_keys(page.fixture('Velkaro.exe', exe(0x4000, (0x200, 2, 640, 480))))
    item = page.wait_read(1)[0]
    tab_to('the size field', lambda e: e.get_attribute('id') == 'size-text')
    keys.send_keys('2560x1440').perform()
    tab_to('the patch button', lambda e: 'patch' in (e.get_attribute('class') or ''))
    keys.send_keys(Keys.SPACE).perform()
    wait_for('the result', lambda: item.find_element(By.CSS_SELECTOR, '.download').is_displayed(), timeout=60)
    tab_to('the download', lambda e: 'download' in (e.get_attribute('class') or ''))
    keys.send_keys(Keys.ENTER).perform()
    check(page.downloaded('Velkaro.exe') == exe(0x4000, (0x200, 2, 2560, 1440)), 'the keyboard\'s download')


def case_accessibility(page):
    """axe-core finds no violation, with a file listed and a result offered, wide and narrow."""
    with open(page.env.axe, encoding='utf-8') as f:
        axe = f.read()
    page.open()
    item = page.give(page.fixture('Velkaro.exe', exe(0x4000, (0x300, 1, 640, 480), (0x2100, 1, 640, 480))))[0]
    item.find_elements(By.CSS_SELECTOR, '.candidates input')[0].click()
    page.choose_size('typed', 'x')
    item.find_element(By.CSS_SELECTOR, '.patch').click()
    wait_for('the refusal', lambda: page.by_id('size-error').text)
    page.choose_size('typed', '1280x720')
    page.act(item, 'patch')
    for width in (1024, 360):
        page.driver.set_window_size(width, 900)
        page.js(axe)
        violations = page.js_async('const done = arguments[arguments.length - 1];'
                                   'axe.run(document).then((r) => done(r.violations.map((v) =>'
                                   ' v.id + ": " + v.nodes.map((n) => n.target.join(" ")).join(", "))))'
                                   '.catch((e) => done(["axe failed: " + e]));')
        check(violations == [], 'at %d px: %s' % (width, violations))
        wide = page.js('const w = document.documentElement.clientWidth;'
                       'return [...document.body.querySelectorAll("*")].filter((e) =>'
                       ' e.getBoundingClientRect().right > w + 1).map((e) => e.tagName + "." + e.className);')
        check(wide == [], 'at %d px these stick out: %s' % (width, wide))


def case_looks(page):
    """A long name wraps inside the page and its buttons; the progress and Cancel are in view, however long the list."""
    page.open()
    long_name = 'Velkaro-' + 'x' * 120 + '.exe'
    item = page.give(page.fixture(long_name, exe(0x4000, (0x100, 1, 640, 480))))[0]
    page.choose_size('typed', '1280x720')
    page.act(item, 'patch')
    for width in (360, 1024):
        page.driver.set_window_size(width, 900)
        wide = page.js('const w = document.documentElement.clientWidth;'
                       'return [document.documentElement.scrollWidth > w ? "the page" : null,'
                       ' ...[...document.body.querySelectorAll("*:not(.visually-hidden)")].filter((e) =>'
                       '  e.getBoundingClientRect().right > w + 1 || e.scrollWidth > e.clientWidth + 1).map((e) =>'
                       '  e.tagName + "." + e.className)].filter(Boolean);')
        check(wide == [], 'at %d px these stick out or overflow: %s' % (width, wide))
    page.driver.set_window_size(1024, 900)
    for number in range(4):
        page.give(page.fixture('%d/Velkaro.exe' % number, exe(0x4000, (0x100, 1, 640, 480))))
    big = os.path.join(page.work, 'in', 'Big.exe')
    with open(big, 'wb') as f:
        f.truncate(1 << 30)
    page.js('window.scrollTo(0, 0)')
    page.by_id('file-input').send_keys(big)
    wait_for('reading under way', lambda: page.by_id('busy').is_displayed())
    page.js('window.scrollTo(0, 0)')
    for part in ('progress', 'cancel'):
        top, bottom, height = page.js('const r = arguments[0].getBoundingClientRect();'
                                      'return [r.top, r.bottom, window.innerHeight];', page.by_id(part))
        check(0 <= top and bottom <= height, '%s is out of view: %d to %d of %d' % (part, top, bottom, height))
    page.by_id('cancel').click()


OPFS_PUT = """
const [name, b64, done] = arguments;
(async () => {
  const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const dir = await navigator.storage.getDirectory();
  const handle = await dir.getFileHandle(name, { create: true });
  const w = await handle.createWritable();
  await w.write(bytes);
  await w.close();
  done('');
})().catch((e) => done(String(e)));
"""

OPFS_GET = """
const [name, done] = arguments;
(async () => {
  const dir = await navigator.storage.getDirectory();
  const file = await (await dir.getFileHandle(name)).getFile();
  const bytes = new Uint8Array(await file.arrayBuffer());
  let s = '';
  for (const b of bytes) s += String.fromCharCode(b);
  done(btoa(s));
})().catch((e) => done('error: ' + e));
"""

# Opens the private file through the page's own hook. `stale` hands the page a
# handle whose later reads see the file as it was before the write: the check
# after writing must then fail and the page put the old bytes back.
OPFS_OPEN = """
const [name, stale, done] = arguments;
(async () => {
  const dir = await navigator.storage.getDirectory();
  const real = await dir.getFileHandle(name);
  let handle = real;
  if (stale) {
    const before = await real.getFile();
    const copy = new File([await before.arrayBuffer()], name);
    handle = { kind: 'file', name, getFile: async () => copy, createWritable: (o) => real.createWritable(o) };
  }
  await window.velkaroOpenHandles([handle]);
  done('');
})().catch((e) => done(String(e)));
"""


def case_write_in_place(page):
    """Writing into a handle's file changes only the stretch; a failed check afterwards puts the old bytes back."""
    table = [
        # name, the handle's reads after writing are stale, the file's content at the end
        ('checked', False, exe(0x6000, (0x5000, 2, 1920, 1200))),
        ('check-fails', True, exe(0x6000, (0x5000, 2, 640, 480))),
    ]
    page.open()
    for number, (name, stale, expected) in enumerate(table, start=1):
        file_name = name + '.exe'
        original = exe(0x6000, (0x5000, 2, 640, 480))
        check(page.js_async(OPFS_PUT, file_name, base64.b64encode(original).decode()) == '', name + ': put')
        check(page.js_async(OPFS_OPEN, file_name, stale) == '', name + ': opened through the hook')
        item = page.wait_read(number)[-1]
        page.choose_size('typed', '1920x1200')
        page.act(item, 'patch')
        button = item.find_element(By.CSS_SELECTOR, '.write-in-place')
        check(button.is_displayed(), name + ': writing into the file is offered for a handle')
        before = page.text(item, '.result-message')
        button.click()
        message = wait_for('the check after writing',
                           lambda: (lambda t: t if t and t != before else None)(page.text(item, '.result-message')))
        got = base64.b64decode(page.js_async(OPFS_GET, file_name))
        check(got == expected, name + ': the file holds what the check says (%s)' % message)
        check(('put back' in message) == stale, name + ': the page says whether the old bytes were put back')
        if not stale:
            status = wait_for('the file read again', lambda: (lambda t: t if hashlib.sha256(got).hexdigest() in t
                                                              else None)(page.text(item, '.file-message')))
            check('patched to 1920 x 1200' in status, name + ': the entry shows the file as it now is: ' + status)


def case_changed_file(page):
    """A file changed on disk after it was picked: our sentence for Patch and Download, no leak, and it is picked again."""
    page.open()
    path = page.fixture('Velkaro.exe', exe(40 * MIB, (0x100, 1, 640, 480)))
    item = page.give(path)[0]
    page.choose_size('typed', '1920x1080')
    page.act(item, 'patch')
    with open(path, 'r+b') as f:  # the user put another download in its place
        f.seek(0x100)
        f.write(stretch(1, 1280, 720))
    later = os.stat(path).st_mtime + 10
    os.utime(path, (later, later))
    changed = engine_words(page.env, 'console.log(e.changedSincePicked("Velkaro.exe"))')
    item.find_element(By.CSS_SELECTOR, '.download').click()
    wait_for('the download refused', lambda: page.text(item, '.result-message') == changed)
    check(not item.find_element(By.CSS_SELECTOR, '.download').is_displayed(), 'no download is offered any more')
    check(not os.listdir(page.downloads), 'nothing was downloaded')
    before = renderer_peak_kib(page.driver.service.process.pid)
    for click in range(30):
        said = page.act(item, 'patch')
        check(said == changed, 'click %d: %s' % (click, said))
    grown = renderer_peak_kib(page.driver.service.process.pid) - before
    check(grown < 160 * 1024, 'the page grew by %d MiB over 30 clicks' % (grown // 1024))
    page.by_id('file-input').send_keys(path)
    wait_for('the file read again', lambda: 'patched to 1280 x 720' in page.text(item, '.file-message'))
    check(len(page.driver.find_elements(By.CSS_SELECTOR, '#files > li')) == 1, 'the same entry took it again')
    page.act(item, 'patch')
    got = page.download(item, 'Velkaro.exe')
    check(got == exe(40 * MIB, (0x100, 1, 1920, 1080)), 'the file as it now is, patched')


def case_cancel(page):
    """Cancel stops the read under way alone: a file waiting behind it is read next, and the cancelled one again."""
    page.open()
    big = os.path.join(page.work, 'in', 'Big-1G.exe')
    os.makedirs(os.path.dirname(big))
    with open(big, 'wb') as f:
        f.truncate(1 << 30)
    page.by_id('file-input').send_keys(big)

    def reading(name):
        wait_for('reading ' + name, lambda: page.by_id('busy').is_displayed()
                 and page.by_id('busy-label').text == 'Reading ' + name
                 and int(page.by_id('progress').get_attribute('value')) > 0)
        check(int(page.by_id('progress').get_attribute('value')) < 255, 'the read is still under way when cancelled')

    reading('Big-1G.exe')
    page.by_id('file-input').send_keys(page.fixture('Velkaro.exe', exe(0x4000, (0x100, 1, 640, 480))))
    waiting = wait_for('the small file listed', lambda: (lambda li: li[1] if len(li) == 2 else None)(
        page.driver.find_elements(By.CSS_SELECTOR, '#files > li')))
    check(page.text(waiting, '.file-name') == 'Velkaro.exe', 'the waiting file is listed by its name')
    page.by_id('cancel').click()
    big_item, small = page.wait_read(2)
    check(page.text(big_item, '.file-message') == 'Cancelled: reading Big-1G.exe.',
          'the big file says its read was cancelled: ' + page.text(big_item, '.file-message'))
    check('Velkaro 1 at offset 256 ' in page.text(small, '.file-message'),
          'the waiting file is read, not cancelled: ' + page.text(small, '.file-message'))
    check(page.text(small, '.file-name') == 'Velkaro.exe', 'each entry keeps its own name')
    page.choose_size('typed', '1280x720')
    page.act(small, 'patch')
    check(page.download(small, 'Velkaro.exe') == exe(0x4000, (0x100, 1, 1280, 720)), 'the fresh engine works')
    again = big_item.find_element(By.CSS_SELECTOR, '.reread')
    check(again.is_displayed(), 'the cancelled file can be read again')
    again.click()
    reading('Big-1G.exe')
    page.by_id('cancel').click()
    wait_for('the second Cancel', lambda: page.text(big_item, '.file-message') == 'Cancelled: reading Big-1G.exe.')
    check(not page.by_id('busy').is_displayed(), 'the progress bar is gone')


def case_csp_blocks_fetch(page):
    """The page can reach nothing, not even its own server."""
    page.open()
    for target in [page.site.url + 'index.html', 'http://127.0.0.1:9/', 'https://example.invalid/']:
        outcome = page.js_async('const done = arguments[arguments.length - 1];'
                                'fetch(arguments[0]).then(() => done("reached"), (e) => done("refused: " + e));',
                                target)
        check(outcome.startswith('refused'), target + ' was ' + outcome)
    check(page.js("return document.querySelectorAll('script:not([src]), style, [style]').length") == 0,
          'no inline script or style')


def case_offline(page):
    """After one visit the page works with the server gone."""
    page.open_under_service_worker()  # which has cached the site
    page.wait_ready()
    page.site.stop()
    page.driver.refresh()
    page.wait_ready()
    item = page.give(page.fixture('Velkaro.exe', exe(0x4000, (0x10, 1, 640, 480))))[0]
    page.choose_size('typed', '1600x900')
    page.act(item, 'patch')
    check(page.download(item, 'Velkaro.exe') == exe(0x4000, (0x10, 1, 1600, 900)), 'patched offline')


def case_update(page):
    """A change to the site on the server reaches a page the service worker answers from its cache."""
    served = os.path.join(page.work, 'site')
    shutil.copytree(page.env.site, served)
    page.site.stop()
    page.site = Site(served)
    page.open_under_service_worker()
    index = os.path.join(served, 'index.html')
    with open(index, encoding='utf-8') as f:
        html = f.read()
    with open(index, 'w', encoding='utf-8') as f:
        f.write(html.replace('<h1>Velkaro Widescreen</h1>', '<h1>Velkaro Widescreen, changed</h1>'))

    def reloaded_heading():
        page.driver.refresh()
        return 'changed' in page.by_id('drop-zone').find_element(By.XPATH, '../header/h1').text

    wait_for('the changed page after a reload', reloaded_heading, timeout=30)
    check(page.js('return !!navigator.serviceWorker.controller'), 'still answered by the service worker')


def case_from_file(page):
    """Opened from a file the page registers no service worker and says how to open it instead."""
    page.driver.get('file://' + os.path.abspath(os.path.join(page.env.site, 'index.html')))
    check('serve its folder' in page.status(), 'the page says it must be served')
    uncaught = [e['message'] for e in page.driver.get_log('browser') if 'Uncaught' in e['message']]
    check(not uncaught, 'no uncaught error: %s' % uncaught)


def descendants(root):
    """The processes under `root` (this browser's, not another's running beside it)."""
    children = {}
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/stat' % pid) as f:
                parent = int(f.read().rsplit(')', 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        children.setdefault(parent, []).append(int(pid))
    found, todo = [], [root]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def renderer_peak_kib(driver_pid):
    """The highest VmHWM among this browser's renderer processes (the page and its worker)."""
    peak = 0
    for pid in descendants(driver_pid):
        try:
            with open('/proc/%d/cmdline' % pid, 'rb') as f:
                if b'--type=renderer' not in f.read():  # a child may join its arguments into one
                    continue
            with open('/proc/%d/status' % pid) as f:
                for line in f:
                    if line.startswith('VmHWM:'):
                        peak = max(peak, int(line.split()[1]))
        except OSError:
            continue
    return peak


def case_two_gib(page):
    """A 2 GiB file is patched past 2 GiB without being held in memory."""
    size = 2 << 30
    offset = size - 3 * MIB - 7
    path = os.path.join(page.work, 'in', 'Velkaro.exe')
    os.makedirs(os.path.dirname(path))
    with open(path, 'wb') as f:
        f.truncate(size)
        f.seek(offset)
        f.write(stretch(1, 640, 480))
    page.open()
    page.by_id('file-input').send_keys(path)
    start = time.monotonic()
    item = page.wait_read(1, timeout=600)[0]
    print('status with SHA-256: %.0f s' % (time.monotonic() - start))
    page.choose_size('typed', '1920x1080')
    start = time.monotonic()
    page.act(item, 'patch', timeout=600)
    print('plan: %.0f s' % (time.monotonic() - start))
    item.find_element(By.CSS_SELECTOR, '.download').click()
    out = os.path.join(page.downloads, 'Velkaro.exe')
    wait_for('the 2 GiB download', lambda: os.path.exists(out) and not any(
        f.endswith('.crdownload') for f in os.listdir(page.downloads)), timeout=300)
    check(os.path.getsize(out) == size, 'the download is as long as the original')
    with open(out, 'rb') as f:
        f.seek(offset - 16)
        around = f.read(48)
    expected = bytes(16) + stretch(1, 1920, 1080) + bytes(48 - 16 - 10)
    check(around == expected, 'the stretch holds 1920 x 1080 and its neighbours are unchanged')
    # The read blocks are freed by the browser's collector, whose lag behind a
    # fast read varies with the machine and its load (seen from 270 to 545 MiB
    # here): the peak is bench/web_bench.py's to measure. This bound catches a
    # page that holds the file, or half of it.
    peak = renderer_peak_kib(page.driver.service.process.pid)
    print('peak renderer memory: %d MiB' % (peak // 1024))
    check(0 < peak < size // 2 // 1024, 'the page held no more than half the file: %d KiB' % peak)



def sparse_exe(path, size, offset):
    """A sparse file of `size` bytes, Velkaro 1's code at `offset`: read whole, stored in almost nothing."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'wb') as f:
        f.truncate(size)
        f.seek(offset)
        f.write(stretch(1, 640, 480))
    return path


def case_memory_flat(page):
    """Reading a 1 GiB file whole takes no more memory than reading a 16 MiB one: the read blocks are freed as it goes."""
    page.open()
    driver_pid = page.driver.service.process.pid
    peaks = []
    for number, mib in enumerate((16, 1024), start=1):
        path = sparse_exe(os.path.join(page.work, 'in', str(mib), 'Velkaro.exe'), mib * MIB, mib * MIB - 3 * MIB)
        page.by_id('file-input').send_keys(path)
        item = page.wait_read(number, timeout=300)[-1]
        check('Velkaro 1 at offset %d ' % (mib * MIB - 3 * MIB) in page.text(item, '.file-message'),
              '%d MiB: the code is found' % mib)
        peaks.append(renderer_peak_kib(driver_pid))
    print('peak renderer memory: %d MiB after 16 MiB, %d MiB after 1 GiB' % (peaks[0] // 1024, peaks[1] // 1024))
    check(peaks[1] - peaks[0] < 64 * 1024, 'reading 1 GiB grew the peak by %d KiB' % (peaks[1] - peaks[0]))


def check_digests(page):
    """Gives files together, then one past the browser's bound, and checks that each shows its own SHA-256."""
    page.open()
    files = [page.fixture('%d/Velkaro.exe' % n, exe(0x4000 + 0x1000 * n, (0x100 * n, 1 + n % 2, 640, 480)))
             for n in range(1, 4)]
    items = page.give(*files)
    big = sparse_exe(os.path.join(page.work, 'in', 'big', 'Velkaro.exe'), 257 * MIB, 200 * MIB)
    items.append(page.give(big)[-1])
    for item, path in zip(items, files + [big]):
        with open(path, 'rb') as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        said = page.text(item, '.file-message')
        check('SHA-256 ' + digest in said, '%s: its own digest: %s' % (path, said))


def case_digests(page):
    """Each file shows its own SHA-256, taken beside the scan: files given together, and one past the browser's bound."""
    check_digests(page)


def case_digest_refused(page):
    """Where the digest worker hashes nothing, the engine hashes each file itself, with the same words."""
    site = shutil.copytree(page.env.site, os.path.join(page.work, 'site'))
    worker = os.path.join(site, 'worker.js')
    with open(worker, encoding='utf-8') as f:
        text = f.read()
    answer = 'self.postMessage(digest ? { id, digest } : { id });'
    check(answer in text, 'the digest worker answers as this case expects')
    with open(worker, 'w', encoding='utf-8') as f:
        f.write(text.replace(answer, 'self.postMessage({ id });'))
    page.site.serve(site)
    check_digests(page)


# A test's hook, loaded by the page before app.js: keeps the page's workers and
# what their probe (WORKER_PROBE, appended to worker.js) reports.
PROBE_JS = """
window.velkaroProbe = { workers: [], versions: null, replies: [] };
const RealWorker = window.Worker;
window.Worker = function (url, options) {
  const worker = new RealWorker(url, options);
  window.velkaroProbe.workers.push(worker);
  worker.addEventListener('message', (event) => {
    const m = event.data || {};
    if (m.probeVersions) window.velkaroProbe.versions = m.probeVersions;
    if ('probeReply' in m) window.velkaroProbe.replies.push(m.probeReply);
  });
  return worker;
};
"""

# Runs in the page's own worker: reports the versions of worker.js and the
# engine it runs, and tries what it is asked to (a fetch, an eval).
WORKER_PROBE = """
enginePromise.then(() => self.postMessage({ probeVersions: { worker: '%s', engine: self.velkaroEngineVersion } }));
self.addEventListener('message', (event) => {
  const probe = event.data && event.data.probe;
  if (probe === 'eval') {
    try {
      self.postMessage({ probeReply: 'evaluated ' + (0, eval)('1 + 1') });
    } catch (error) {
      self.postMessage({ probeReply: 'refused: ' + error });
    }
  } else if (probe) {
    fetch(probe, { mode: 'no-cors' }).then(() => self.postMessage({ probeReply: 'reached' }),
                                            (error) => self.postMessage({ probeReply: 'refused: ' + error }));
  }
});
"""


def probed_site(source, folder, version, engine_name='VelkaroEngine'):
    """A copy of the site whose files each carry `version` and report it, with the engine's factory renamed."""
    shutil.copytree(source, folder)

    def edit(name, change):
        path = os.path.join(folder, name)
        with open(path, encoding='utf-8') as f:
            text = f.read()
        with open(path, 'w', encoding='utf-8') as f:
            f.write(change(text))

    edit('index.html', lambda t: t.replace('<script src="app.js"', '<meta name="velkaro-version" content="%s">\n'
                                           '<script src="probe.js"></script>\n<script src="app.js"' % version))
    edit('app.js', lambda t: t + "\nwindow.velkaroProbe.app = '%s';\n" % version)
    edit('worker.js', lambda t: t.replace('VelkaroEngine', engine_name) + WORKER_PROBE % version)
    for module in ['velkaro-engine.js', 'velkaro-engine-simd.js']:
        edit(module, lambda t: t.replace('VelkaroEngine', engine_name)
             + "\nself.velkaroEngineVersion = '%s';\n" % version)
    with open(os.path.join(folder, 'probe.js'), 'w', encoding='utf-8') as f:
        f.write(PROBE_JS)
    # Each version a minute apart, as an update would be: the server answers
    # conditional requests by the files' times, to the second.
    later = time.time() + 60 * int(version.lstrip('v'))
    for name in os.listdir(folder):
        os.utime(os.path.join(folder, name), (later, later))
    return folder


def loaded_versions(page):
    """The versions of the page's html, app.js, worker.js and engine, once its worker has reported them."""
    wait_for('the worker\'s versions, or the engine\'s failure',
             lambda: page.js('return !!window.velkaroProbe.versions')
             or 'could not start' in page.by_id('status').get_attribute('textContent'))
    return page.js('const p = window.velkaroProbe, v = p.versions || {};'
                   'return [document.querySelector("meta[name=velkaro-version]").content, p.app, v.worker, v.engine];')


def case_worker_policy(page):
    """The page's own worker is refused a connection elsewhere and eval; the engine works without 'unsafe-eval'."""
    elsewhere = Site(page.work)
    try:
        page.site.serve(probed_site(page.env.site, os.path.join(page.work, 'site'), 'v1'))
        page.open()
        policy = page.js('return document.querySelector("meta[http-equiv=Content-Security-Policy]").content')
        check("'unsafe-eval'" not in policy and "connect-src 'none'" in policy, 'the policy: ' + policy)
        check(loaded_versions(page) == ['v1'] * 4, 'the worker runs')
        for probe, what in [(elsewhere.url, 'a fetch from another port'), ('eval', 'eval')]:
            page.js('window.velkaroProbe.replies = []; window.velkaroProbe.workers[0].postMessage({ probe: arguments[0] })',
                    probe)
            reply = wait_for('the worker\'s reply', lambda: page.js('return window.velkaroProbe.replies[0]'))
            check(reply.startswith('refused'), what + ' from the worker was ' + reply)
        item = page.give(page.fixture('Velkaro.exe', exe(0x4000, (0x300, 2, 640, 480))))[0]
        page.choose_size('typed', '1920x1080')
        page.act(item, 'patch')
        check(page.download(item, 'Velkaro.exe') == exe(0x4000, (0x300, 2, 1920, 1080)), 'the engine patched')
    finally:
        elsewhere.stop()


def case_engine_by_simd(page):
    """The worker loads the engine built with WebAssembly SIMD where the browser has it, the plain one where not."""
    for number, simd in [(1, True), (2, False)]:
        version = 'v%d' % number
        folder = probed_site(page.env.site, os.path.join(page.work, version), version)
        edits = {'velkaro-engine-simd.js': ("self.velkaroEngineVersion = '%s'" % version,
                                            "self.velkaroEngineVersion = '%s-simd'" % version)}
        if not simd:  # this browser has SIMD: its worker is told it has not
            edits['worker.js'] = ("'use strict';", "'use strict';\nWebAssembly.validate = () => false;")
        for name, (old, new) in edits.items():
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8') as f:
                text = f.read()
            check(old in text, name + ' holds ' + old)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text.replace(old, new, 1))
        # Each from a server of its own: another origin, whose caches hold nothing of the first.
        site = Site(page.work)
        try:
            site.serve(folder)
            page.driver.get(site.url)
            page.wait_ready()
            engine = version + '-simd' if simd else version
            seen = loaded_versions(page)
            check(seen == [version] * 3 + [engine], 'the worker runs the %s engine: %s' % (engine, seen))
            name = 'Velkaro%d.exe' % number
            item = page.give(page.fixture(name, exe(0x4000, (0x300, 1, 640, 480))))[0]
            page.choose_size('typed', '1920x1080')
            page.act(item, 'patch')
            check(page.download(item, name) == exe(0x4000, (0x300, 1, 1920, 1080)), engine + ' patched')
        finally:
            site.stop()


def complete_cache_of(page, version):
    """Whether the service worker holds a complete cache of the site at `version`."""
    return page.js_async("""
const [version, done] = arguments;
(async () => {
  for (const name of await caches.keys()) {
    const cache = await caches.open(name);
    const app = await cache.match('app.js');
    if (app && (await cache.match('velkaro-complete')) && (await app.text()).includes("'" + version + "'")) return true;
  }
  return false;
})().then(done, () => done(false));""", version)


def case_one_version(page):
    """Each load runs one version of every file, its worker too, while the site on the server changes its engine."""
    v1 = probed_site(page.env.site, os.path.join(page.work, 'v1'), 'v1')
    v2 = probed_site(page.env.site, os.path.join(page.work, 'v2'), 'v2', engine_name='VelkaroEngineV2')
    page.site.serve(v1)
    page.open_under_service_worker()
    check(loaded_versions(page) == ['v1'] * 4, 'the first version, under the service worker')
    page.site.serve(v2)
    page.driver.get(page.site.url)  # answered from v1's cache while the service worker fetches v2
    seen = loaded_versions(page)
    check(len(set(seen)) == 1 and seen[0] is not None, 'the load after the change runs one version: %s' % seen)
    wait_for('the second version cached', lambda: complete_cache_of(page, 'v2'))
    # The worker started again (Cancel) once the new version is cached still runs the load's.
    big = sparse_exe(os.path.join(page.work, 'in', 'Big.exe'), 1 << 30, 0x100)
    page.js('window.velkaroProbe.versions = null')
    page.by_id('file-input').send_keys(big)
    wait_for('reading under way', lambda: page.by_id('busy').is_displayed())
    page.by_id('cancel').click()
    again = loaded_versions(page)
    check(again == seen, 'the restarted worker runs the load\'s version: %s, the page %s' % (again, seen))
    page.driver.get(page.site.url)
    check(loaded_versions(page) == ['v2'] * 4, 'the next load runs the second version')
    page.wait_ready()


# ---- the page in other languages

# Each element's own texts (its text nodes, and its aria-label, title, alt and
# placeholder) by its place in the document, <template>s' content included,
# and the title and description: in `doc`, or in index.html as written when
# the page runs this with its source (`raw`), parsed and never run.
STATIC_TEXTS = """
const raw = arguments[0];
const doc = raw === null ? document : new DOMParser().parseFromString(raw, 'text/html');
const out = { title: doc.title, description: doc.querySelector('meta[name=description]').content };
const walk = (el, path) => {
  const own = [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.data).join('')
    .replace(/\\s+/g, ' ').trim();
  if (own && el.tagName !== 'TITLE') out[path] = own;
  for (const a of ['aria-label', 'title', 'alt', 'placeholder']) {
    if (el.getAttribute(a)) out[path + '@' + a] = el.getAttribute(a);
  }
  const children = el.tagName === 'TEMPLATE' ? el.content.children : el.children;
  [...children].forEach((c, i) => walk(c, path + '/' + c.tagName.toLowerCase() + i));
};
walk(doc.body, 'body');
return out;
"""

# The languages a user picks, with their switcher's names.
LANGUAGES = {'en': 'English', 'de': 'Deutsch', 'fr': 'Français', 'es': 'Español', 'it': 'Italiano', 'pl': 'Polski',
             'pt-BR': 'Português (Brasil)', 'ru': 'Русский', 'ja': '日本語', 'zh-CN': '简体中文'}


def static_texts(page, raw=None):
    return page.js(STATIC_TEXTS, raw)


def index_html(page):
    with open(os.path.join(page.env.site, 'index.html'), encoding='utf-8') as f:
        return f.read()


def is_text(value):
    """Words to translate: not a name kept in every language, a size or a pattern."""
    return any(c.isalpha() for c in value.replace('x', '')) and value != 'Velkaro Widescreen'


def engine_status(page, lang, path):
    """The engine's status line for the file at `path`, as the module says it in `lang`, run in Node."""
    return engine_words(page.env, 'e.useLanguage([%r]); e.FS.mkdir("/in");'
                                  'e.FS.mount(e.FS.filesystems.NODEFS, { root: %r }, "/in");'
                                  'console.log(e.status("/in/" + %r, true).message)'
                        % (lang, os.path.dirname(path), os.path.basename(path)))


def check_in_language(page, lang, english):
    """The page speaks `lang`: its tag, its every own text translated, its language marked among the links."""
    check(page.js('return document.documentElement.lang') == lang, 'the page says it is in ' + lang)
    check(page.js('return document.documentElement.dir') == 'ltr', lang + ' is laid out left to right')
    said = static_texts(page)
    for path, text in english.items():
        if '/footer' in path or not is_text(text):
            continue
        check(said.get(path) and said[path] != text, '%s: %s is still "%s"' % (lang, path, said.get(path)))
    links = page.js('return [...document.querySelectorAll("#languages a")].map((a) =>'
                    ' [a.hreflang, a.textContent, a.getAttribute("href"), a.getAttribute("aria-current")]);')
    check([(t, n, '?lang=' + t) for t, n, _, _ in links] == [(t, n, '?lang=' + t) for t, n in LANGUAGES.items()],
          'the switcher lists every language in itself: %s' % links)
    check([t for t, _, _, current in links if current == 'page'] == [lang], lang + ' is marked the current one')
    manifest = page.js('return document.querySelector("link[rel=manifest]").getAttribute("href")')
    check(manifest == 'manifest.%s.webmanifest' % lang, lang + "'s manifest is linked: " + manifest)


def check_english(page):
    """The page shows index.html's texts exactly, and links its manifest as it is."""
    written = static_texts(page, index_html(page))
    shown = static_texts(page)
    check(page.js('return document.documentElement.lang') == 'en', 'the page is in English')
    for path, text in written.items():
        check(shown.get(path) == text, '%s shows "%s", not "%s"' % (path, shown.get(path), text))
    check(page.js('return document.querySelector("link[rel=manifest]").getAttribute("href")') == 'manifest.webmanifest',
          'the English manifest')


def case_english_texts(page):
    """In English the page shows index.html's texts exactly, its file entries' too."""
    page.open()
    check_english(page)
    item = page.give(page.fixture('Velkaro.exe', exe(0x4000, (0x300, 1, 640, 480), (0x2100, 2, 640, 480))))[0]
    written = {'legend': "Where to write: the file holds several places with the game's code", 'patch': 'Patch',
               'restore': 'Restore 640 x 480', 'reread': 'Read again', 'download': 'Download',
               'write-in-place': 'Write into the file itself'}
    shown = page.js('const li = arguments[0];'
                    'return Object.fromEntries(["patch", "restore", "reread", "download", "write-in-place"].map((c) =>'
                    ' [c, li.querySelector("." + c).textContent]).concat([["legend",'
                    ' li.querySelector(".candidates > legend").textContent]]));', item)
    check(shown == written, 'an entry shows %s' % shown)


def case_languages(page):
    """The browser's language, ?lang= and the switcher each give the page in one language, a dropped file's words too."""
    page.open()
    english = static_texts(page, index_html(page))
    table = [
        # how the language is asked for, the browser's language, the address's query, the language shown
        ('the browser in German', 'de', '', 'de'),
        ('the browser in Austrian German', 'de-AT', '', 'de'),
        ('the browser in a language not spoken, then French', 'eo,fr', '', 'fr'),
        ('the browser in Japanese', 'ja', '', 'ja'),
        ('?lang=fr over a German browser', 'de', '?lang=fr', 'fr'),
        ('?lang=pt over an English browser', 'en', '?lang=pt', 'pt-BR'),
        ('?lang= of a language not spoken', 'ja', '?lang=xx', 'en'),
        ('traditional Chinese', 'zh-TW', '', 'en'),
    ]
    fixture = page.fixture('Velkaro.exe', exe(0x4000, (0x1c0, 2, 640, 480)))
    for number, (name, browser, query, lang) in enumerate(table):
        other = Page(page.env, os.path.join(page.work, str(number)), lang=browser)
        try:
            other.open(query)
            if lang == 'en':
                check_english(other)
                continue
            check_in_language(other, lang, english)
            with open(fixture, 'rb') as f:
                other.js(DROP, ['Velkaro.exe'], [base64.b64encode(f.read()).decode()])
            item = other.wait_read(1)[0]
            status = other.text(item, '.file-message')
            check(status == engine_status(other, lang, fixture), name + ': the engine said "%s" in %s' % (status, lang))
        except Failure as failure:
            raise Failure(name + ': ' + str(failure)) from None
        finally:
            other.close()
    # The switcher's links, by the keyboard: from German to Japanese and back to English, nothing stored.
    other = Page(page.env, os.path.join(page.work, 'switch'), lang='de')
    try:
        other.open()
        for lang in ('ja', 'en'):
            link = other.driver.find_element(By.CSS_SELECTOR, '#languages a[hreflang="%s"]' % lang)
            link.send_keys(Keys.ENTER)
            wait_for('the page in ' + lang, lambda lang=lang: other.js('return document.documentElement.lang') == lang
                     and other.js('return document.readyState') == 'complete')
            other.wait_ready()
            check(other.driver.current_url == other.site.url + '?lang=' + lang, 'the address says ' + lang)
        check_english(other)
        other.driver.get(other.site.url)
        other.wait_ready()
        check(other.js('return document.documentElement.lang') == 'de', 'the next visit follows the browser again')
        check(other.js('return localStorage.length + document.cookie.length') == 0, 'nothing is stored')
    finally:
        other.close()


# What sticks out of the viewport or of its container, overflows its box
# (which an overflow: hidden or a text-overflow would cut off) or is clipped
# below, among the elements shown: a list of "tag.class#id: why".
OVERFLOWS = """
const root = document.documentElement;
const width = root.clientWidth;
const found = root.scrollWidth > width ? ['the page scrolls sideways: ' + root.scrollWidth + ' > ' + width] : [];
const shown = (e) => e.getClientRects().length > 0 && !e.closest('.visually-hidden')
  && getComputedStyle(e).visibility !== 'hidden';
for (const e of document.body.querySelectorAll('*')) {
  if (!shown(e)) continue;
  const name = e.tagName + '.' + e.className + '#' + e.id + ' "' + e.textContent.trim().slice(0, 30) + '"';
  const r = e.getBoundingClientRect();
  if (r.left < -1 || r.right > width + 1) found.push(name + ': outside the viewport ' + r.left + '..' + r.right);
  if (e.scrollWidth > e.clientWidth + 1 && e.clientWidth > 0)
    found.push(name + ': overflows ' + e.scrollWidth + ' > ' + e.clientWidth);
  if (e.scrollHeight > e.clientHeight + 1 && e.clientHeight > 0 && getComputedStyle(e).overflowY !== 'visible')
    found.push(name + ': clipped below ' + e.scrollHeight + ' > ' + e.clientHeight);
  const parent = e.parentElement;
  if (parent && parent !== document.body && getComputedStyle(e).position !== 'fixed') {
    const p = parent.getBoundingClientRect();
    if (r.left < p.left - 1 || r.right > p.right + 1) found.push(name + ': sticks out of its ' + parent.tagName);
  }
}
return found;
"""


def check_fits(page, view, width, zoom):
    """In every language and both pseudo-languages, with a file's places, a result and a read shown, nothing overflows."""
    two = page.fixture('Velkaro.exe', exe(0x4000, (0x300, 1, 640, 480), (0x2100, 2, 1280, 720)))
    big = page.fixture('Big.exe', b'')
    with open(big, 'wb') as f:
        f.truncate(1 << 30)
    other = Page(page.env, os.path.join(page.work, 'zoomed'), zoom=zoom) if zoom else page
    try:
        other.driver.set_window_size(width, 900)
        for tag in list(LANGUAGES) + ['en-XA', 'ar-XB']:
            other.open('?lang=' + tag)
            item = other.give(two)[0]
            item.find_elements(By.CSS_SELECTOR, '.candidates input')[0].click()
            other.choose_size('typed', '1920x1080')
            other.act(item, 'patch')
            check(item.find_element(By.CSS_SELECTOR, '.download').is_displayed(), tag + ': a download offered')
            other.by_id('file-input').send_keys(big)
            wait_for('reading under way', lambda: other.by_id('busy').is_displayed())
            found = other.js(OVERFLOWS)
            other.by_id('cancel').click()
            check(found == [], '%s at %s: %s' % (tag, view, found))
    finally:
        if other is not page:
            other.close()


def case_fits_narrow(page):
    """No text sticks out, overflows or is cut off in any language at 360 px wide."""
    check_fits(page, '360 px wide', 360, None)


def case_fits_zoomed(page):
    """No text sticks out, overflows or is cut off in any language at 200 % zoom."""
    check_fits(page, '200 % zoom', 1024, 2)


# Each shown element's box as [left, right, top, bottom], in document order.
BOXES = """
return [...document.body.querySelectorAll('*')].filter((e) => e.getClientRects().length > 0
    && !e.closest('.visually-hidden')).map((e) => {
  const r = e.getBoundingClientRect();
  const name = e.tagName + '.' + e.className + '#' + e.id;
  return [name, r.left, r.right, r.top + window.scrollY, r.bottom + window.scrollY];
});
"""


def case_mirrored(page):
    """The mirrored pseudo-language lays the page out right to left: each box where its own left-to-right mirror image is."""
    fixture = page.fixture('Velkaro.exe', exe(0x4000, (0x300, 1, 640, 480), (0x2100, 2, 1280, 720)))
    page.open('?lang=ar-XB')
    check(page.js('return document.documentElement.lang') == 'ar-XB', 'the page is in ar-XB')
    item = page.give(fixture)[0]
    check(page.text(item, '.candidates > legend').startswith('\u202e['), 'ar-XB: the pseudo-language texts')
    page.status()  # the announcement, which moves what is below it
    check(page.js('return document.documentElement.dir') == 'rtl', 'ar-XB is laid out right to left')
    check(page.js('return getComputedStyle(document.querySelector("h2")).direction') == 'rtl',
          'its text runs right to left')
    # The same texts laid out left to right, so that no difference of the
    # texts' widths (their bidi controls) can pass for a layout's; a run of
    # text inside a line goes where the bidi order of its line puts it, so
    # the boxes compared are those the layout places.
    placed = BOXES.replace("!e.closest('.visually-hidden')",
                           "!e.closest('.visually-hidden') && getComputedStyle(e).display !== 'inline'")
    check(placed != BOXES, 'the boxes the layout places')
    rtl = page.js(placed)
    width = page.js('return document.documentElement.clientWidth')
    ltr = page.js('document.documentElement.dir = "ltr";' + placed)
    page.js('document.documentElement.dir = "rtl";')
    check([b[0] for b in ltr] == [b[0] for b in rtl], 'the same elements are shown')
    wrong = ['%s at %.0f..%.0f (top %.0f), not %.0f..%.0f (top %.0f)'
             % (r[0], r[1], r[2], r[3], width - l[2], width - l[1], l[3])
             for l, r in zip(ltr, rtl)
             if abs(r[1] - (width - l[2])) > 2 or abs(r[2] - (width - l[1])) > 2 or abs(r[3] - l[3]) > 2]
    check(wrong == [], 'not mirrored: %s' % wrong)


def case_no_english_first(page):
    """A page in another language shows nothing until its texts are in: never English first."""
    held = page.site.hold('/words/de.js')
    # The page in a frame of a document that runs nothing (the icon), so that
    # the driver waits for no load that the held file holds up.
    page.driver.get(page.site.url + 'velkaro-widescreen-32.png')
    page.js('const frame = document.createElement("iframe");'
            'frame.src = arguments[0]; frame.width = 800; frame.height = 600;'
            'document.body.appendChild(frame);', page.site.url + '?lang=de')
    check(held.asked.wait(30), 'the page asks for its German texts')
    shown = ('const d = document.querySelector("iframe").contentDocument;'
             'return d && d.body && d.readyState !== "loading" && d.getElementById("no-files") ?'
             ' [getComputedStyle(d.body).visibility, d.getElementById("no-files").textContent] : null;')
    waiting = wait_for('the page parsed', lambda: page.js(shown))
    check(waiting == ['hidden', 'No file chosen yet.'], 'the page waiting for its texts shows nothing: %s' % waiting)
    held.answer.set()
    wait_for('the page shown', lambda: page.js(shown)[0] == 'visible')
    check(page.js(shown) == ['visible', 'Noch keine Datei gewählt.'], 'then it shows itself in German')


def case_offline_in_language(page):
    """After one visit in German the page works in German with the server gone, its worker's words too."""
    page.driver.get(page.site.url + '?lang=de')
    page.wait_ready()
    page.js_async('const done = arguments[arguments.length - 1];'
                  'navigator.serviceWorker.ready.then(() => done(""));')
    page.driver.refresh()
    wait_for('the page controlled by the service worker', lambda: page.js('return !!navigator.serviceWorker.controller'))
    english = static_texts(page, index_html(page))
    page.site.stop()
    page.driver.get(page.site.url + '?lang=ja')
    page.wait_ready()
    check_in_language(page, 'ja', english)
    fixture = page.fixture('Velkaro.exe', exe(0x4000, (0x10, 1, 640, 480)))
    item = page.give(fixture)[0]
    check(page.text(item, '.file-message') == engine_status(page, 'ja', fixture), 'the engine speaks Japanese offline')
    page.choose_size('typed', '1600x900')
    page.act(item, 'patch')
    check(page.download(item, 'Velkaro.exe') == exe(0x4000, (0x10, 1, 1600, 900)), 'patched offline')


CASES = {name[len('case_'):].replace('_', '-'): fn for name, fn in globals().items() if name.startswith('case_')}
SLOW = {'two-gib'}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--site', help='the built site folder')
    parser.add_argument('--axe', help='axe.min.js')
    parser.add_argument('--editions', help="the patch table's edition bytes (the build's edition_bytes.sh)")
    parser.add_argument('--node', type=shlex.split, default=['node', '--no-experimental-fetch'],
                        help='Node and its options, as one argument, to run the engine module alone')
    parser.add_argument('--list', action='store_true', help='print the cases (slow ones marked) and exit')
    parser.add_argument('cases', nargs='*')
    env = parser.parse_args()
    if env.list:
        for name in CASES:
            print(name + (' slow' if name in SLOW else ''))
        return 0
    if webdriver is None:
        parser.error('needs Selenium: /usr/bin/python3 with python3-selenium (scripts/install-deps)')
    if not env.editions or not os.path.exists(env.editions):
        parser.error("--editions must name the build's edition_bytes.sh")
    SIGNATURES.update(read_editions(env.editions))
    if not env.site or not os.path.exists(os.path.join(env.site, 'index.html')):
        parser.error('--site must name the built site folder')
    if 'accessibility' in (env.cases or CASES) and not (env.axe and os.path.exists(env.axe)):
        parser.error('--axe must name axe.min.js (npm ci in web/ installs it)')
    failed = 0
    for name in env.cases or [c for c in CASES if c not in SLOW]:
        work = tempfile.mkdtemp(prefix='velkaro-web-')
        page = None
        start = time.monotonic()
        try:
            page = Page(env, work)
            CASES[name](page)
            print('ok   %s (%.1f s)' % (name, time.monotonic() - start))
        except Exception:  # every failure of a case is reported, then the next case runs
            failed += 1
            print('FAIL %s' % name)
            traceback.print_exc()
        finally:
            if page:
                with contextlib.suppress(Exception):
                    page.close()
            shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
