// Takes the README's screenshots of the page's two pages in headless Chromium, with the same
// session scripts/screenshots.sh plays in the window.
//   node web/screenshots.mjs [OUTPUT_DIR]     (after bash scripts/dev.sh web)

import { join, resolve } from 'node:path';
import { openBrowser, openPage, say, sourceDir, waitForRows } from './tests/browser.mjs';

const out = resolve(process.argv[2] ?? join(sourceDir, 'docs/screenshots'));
const chromium = await openBrowser();
try {
  const { page } = await openPage(chromium, '?seed=7');
  const form = await page.$('#Form1');
  await page.focus('#nome');
  await page.keyboard.type('Ana');
  await form.screenshot({ path: join(out, 'web-entrada.png') });
  await page.keyboard.press('Enter');
  await waitForRows(page, 1);
  for (const line of ['Oi, doutora.', 'Tenho medo do meu pai.', 'Acho que trabalho demais.',
    'Você acha que eu vou melhorar?']) {
    await say(page, line);
  }
  await page.keyboard.type('tchau');
  await form.screenshot({ path: join(out, 'web-terapeuta.png') });
  console.log(`Screenshots in ${out}: web-entrada.png, web-terapeuta.png`);
} finally {
  await chromium.close();
}
