// The page and the window agree component for component: the window's real widgets, as
// divanel_form_dump reads them on Qt's offscreen platform, against the page's elements in the
// window layout at 1×, each page read as it shows (the welcome page at once, the conversation
// page once a name has started the session): place and size in the window's client pixels, text,
// accessible name and description, font. Both are made from one definition (app/form.json); a
// change made to one of them alone is named here.

import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { after, before, test } from 'node:test';
import { cliPath, openBrowser, openPage, startSession } from './browser.mjs';

// Built beside divanel-cli by the developer preset (tests/support/form_dump.cpp).
const dumpPath = resolve(process.env.DIVANEL_FORM_DUMP
  ?? join(dirname(cliPath), '..', 'tests', 'divanel_form_dump'));

// The window's parts that the page has no element for, and why.
const windowOnly = new Map([
  ['aabook', 'the notebook: on the page, its pages are the form\'s own children'],
  ['divanelAnnouncer', 'what a screen reader is told of new lines: on the page, the live region #chat-news'],
  ['PopupMenu1', 'a menu has no place until it opens; its item is compared'],
]);

function windowComponents() {
  return new Promise((resolveRun, reject) => {
    execFile(dumpPath, [], { encoding: 'utf8', env: { ...process.env, QT_QPA_PLATFORM: 'offscreen' } },
      (error, out, err) => (error ? reject(new Error(`${dumpPath}: ${error.message}\n${err}`)) : resolveRun(JSON.parse(out))));
  });
}

// What the page shows of each named element, in the terms the window's dump uses; only the
// elements shown now (or outside the form, as a menu's item), since a hidden page has no boxes.
function pageComponents(page, names) {
  return page.evaluate((wanted) => {
    const form = document.getElementById('Form1');
    const origin = form.getBoundingClientRect();
    const textOf = (id) => document.getElementById(id)?.textContent;
    const read = (element) => {
      const inForm = form.contains(element);
      // A picture is named and described on the image in its frame.
      const named = element.matches('div') && element.querySelector(':scope > img') || element;
      const r = element.getBoundingClientRect();
      const style = getComputedStyle(element);
      const about = named.getAttribute('aria-describedby');
      return {
        name: element.id,
        page: element === form || element.matches('.page') ? null : element.closest('.page')?.id ?? null,
        // A label sized to its text is as wide as the text, which the window rounds to a
        // whole pixel.
        bounds: inForm ? [r.left - origin.left, r.top - origin.top,
          element.matches('.label.auto') ? Math.round(r.width) : r.width, r.height] : null,
        text: element === form ? document.title
          : element.matches('.label, button, [role="menuitem"]') ? element.textContent : null,
        accessibleName: named.getAttribute('aria-label') ?? (named.matches('img') ? named.alt : null)
          ?? (named.matches('button') ? named.textContent : ''),
        accessibleDescription: about === null ? '' : about.split(/\s+/).map(textOf).join(' '),
        font: inForm ? `${style.fontSize} ${style.fontWeight}` : null,
      };
    };
    const found = {};
    for (const name of wanted) {
      const element = document.getElementById(name);
      if (element !== null && (!form.contains(element) || element.getClientRects().length > 0)) {
        found[name] = read(element);
      }
    }
    // Every component the page has: the form's pages and what they hold, but the texts that
    // describe them (hidden, and named by an aria-describedby).
    const descriptions = new Set([...form.querySelectorAll('[aria-describedby]')]
      .flatMap((e) => e.getAttribute('aria-describedby').split(/\s+/)));
    const all = [...form.querySelectorAll(':scope > .page, :scope > .page > [id]')]
      .map((e) => e.id).filter((id) => !descriptions.has(id));
    return { found, all };
  }, names);
}

let chromium;
before(async () => { chromium = await openBrowser(); });
after(async () => { await chromium?.close(); });

test('every component of the window is on the page, at its place, with its texts, names, description and font', async (t) => {
  if (!existsSync(dumpPath)) {
    assert.fail(`${dumpPath} is missing: build the developer preset (cmake --build --preset dev)`);
  }
  const window = await windowComponents();
  const { page } = await openPage(chromium);
  assert.equal(await page.evaluate(() => document.documentElement.dataset.layout), 'window');
  assert.equal(await page.evaluate(() => getComputedStyle(document.getElementById('Form1')).transform), 'none',
    'the window at 1×');

  const names = window.map((part) => part.name).filter((name) => !windowOnly.has(name));
  const welcome = await pageComponents(page, names);
  await startSession(page, 'Ana');
  const session = await pageComponents(page, names.filter((name) => !(name in welcome.found)));
  const onPage = { ...welcome.found, ...session.found };

  const differences = [];
  for (const part of window) {
    if (windowOnly.has(part.name)) {
      continue;
    }
    const shown = onPage[part.name];
    if (shown === undefined) {
      differences.push(`${part.name}: in the window, not on the page`);
      continue;
    }
    for (const [field, value] of Object.entries(part)) {
      if (JSON.stringify(shown[field]) !== JSON.stringify(value)) {
        differences.push(`${part.name}.${field}: the window has ${JSON.stringify(value)}, the page ${JSON.stringify(shown[field])}`);
      }
    }
  }
  const inWindow = new Set(window.map((part) => part.name));
  for (const name of new Set([...welcome.all, ...session.all])) {
    if (!inWindow.has(name)) {
      differences.push(`${name}: on the page, not in the window`);
    }
  }
  t.diagnostic(`${names.length} components compared`);
  assert.deepEqual(differences, []);
});
