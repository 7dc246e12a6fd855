// The window as the desktop layout draws it, at 1280 × 800 and 1×: the whole screen on the
// welcome page with a name typed, and on the conversation page after a seeded conversation with
// a line typed, the focus taken away so no caret blinks. The tests compare these pictures with
// the ones kept in reference/, pixel for pixel; running this file writes those anew:
//   node web/tests/window-picture.mjs        (after bash scripts/dev.sh web)

import { writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { openBrowser, openPage, say, waitForRows } from './browser.mjs';

export const referenceDir = join(dirname(fileURLToPath(import.meta.url)), 'reference');
export const kDesktop = { width: 1280, height: 800, scale: 1, touch: false };
const kLines = ['Oi, doutora.', 'Tenho medo do meu pai.', 'Acho que trabalho demais.'];

const unfocused = (page) => page.evaluate(() => document.activeElement?.blur());

// { entrada, terapeuta }: PNG screenshots of the whole screen.
export async function windowPictures(chromium) {
  const { page } = await openPage(chromium, '?seed=7', { screen: kDesktop });
  try {
    await page.focus('#nome');
    await page.keyboard.type('Ana');
    await unfocused(page);
    const entrada = await page.screenshot();
    await page.focus('#nome');
    await page.keyboard.press('Enter');
    await waitForRows(page, 1);
    for (const line of kLines) {
      await say(page, line);
    }
    await page.keyboard.type('tchau');
    await unfocused(page);
    const terapeuta = await page.screenshot();
    return { entrada, terapeuta };
  } finally {
    await page.close();
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const chromium = await openBrowser();
  try {
    const pictures = await windowPictures(chromium);
    for (const [name, png] of Object.entries(pictures)) {
      await writeFile(join(referenceDir, `${name}.png`), png);
    }
    console.log(`written: ${Object.keys(pictures).map((name) => join(referenceDir, `${name}.png`)).join(', ')}`);
  } finally {
    await chromium.close();
  }
}
