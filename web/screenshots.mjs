// Takes the README's screenshots of the page in headless Chromium, with the same session
// scripts/screenshots.sh plays in the window: its two pages at 1×, and the conversation on a
// phone's screen (390 × 844 at 2×, touch), in the phone layout.
//   node web/screenshots.mjs [OUTPUT_DIR]     (after bash scripts/dev.sh web)

import { join, resolve } from 'node:path';
import { openBrowser, openPage, say, sourceDir, waitForRows } from './tests/browser.mjs';

const out = resolve(process.argv[2] ?? join(sourceDir, 'docs/screenshots'));
const kLines = ['Oi, doutora.', 'Tenho medo do meu pai.', 'Acho que trabalho demais.',
  'Você acha que eu vou melhorar?'];

async function conversation(page, form, { before, after } = {}) {
  await page.focus('#nome');
  await page.keyboard.type('Ana');
  await before?.();
  await page.keyboard.press('Enter');
  await waitForRows(page, 1);
  for (const line of kLines) {
    await say(page, line);
  }
  await page.keyboard.type('tchau');
  await after?.();
}

const chromium = await openBrowser();
try {
  const { page } = await openPage(chromium, '?seed=7');
  const form = await page.$('#Form1');
  await conversation(page, form, {
    before: () => form.screenshot({ path: join(out, 'web-entrada.png') }),
    after: () => form.screenshot({ path: join(out, 'web-terapeuta.png') }),
  });
  const phone = await openPage(chromium, '?seed=7', { screen: { width: 390, height: 844, scale: 2, touch: true } });
  await conversation(phone.page, null, {
    after: () => phone.page.screenshot({ path: join(out, 'web-telefone.png') }),
  });
  console.log(`Screenshots in ${out}: web-entrada.png, web-terapeuta.png, web-telefone.png`);
} finally {
  await chromium.close();
}
