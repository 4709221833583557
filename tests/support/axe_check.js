// node axe_check.js PAGE...: loads each page in Debian's chromium, in the
// dark and the light scheme, and has axe-core check it against the WCAG 2
// A and AA rules. Prints each violation; exit 1 if there is one, 2 if the
// check could not be made.
const chromium = require('./chromium');
const fs = require('fs');
const axeSource = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');
(async () => {
  const browser = await chromium.launch();
  let found = 0;
  try {
    for (const file of process.argv.slice(2)) {
      for (const scheme of ['dark', 'light']) {
        const page = await browser.newPage();
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        await page.goto('file://' + file);
        await page.addScriptTag({content: axeSource});
        const result = await page.evaluate(
            async () => await axe.run(
                document, {runOnly: {type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa']}}));
        for (const v of result.violations) {
          found++;
          console.log(file + ' (' + scheme + '): ' + v.id + ': ' + v.help + ': ' +
                      v.nodes.slice(0, 3).map(n => n.html.slice(0, 160)).join(' | '));
        }
        await page.close();
      }
    }
  } finally {
    await browser.close();
  }
  process.exit(found ? 1 : 0);
})().catch(e => {
  console.error(e.message);
  process.exit(2);
});
