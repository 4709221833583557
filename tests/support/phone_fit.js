// node phone_fit.js PAGE...: loads each page in Debian's chromium as a
// phone 390 pixels wide shows it, in the dark and the light scheme, and
// finds every piece of text that runs past the screen's right edge (or
// its left), also where it sits in a box that scrolls sideways: a reader
// who does not scroll would read it cut. Text clipped by a box that does
// not scroll (a name cut short, words kept for a screen reader) counts as
// far as it shows. Prints each piece; exit 1 if there is one, 2 if the
// check could not be made.
const chromium = require('./chromium');
const Width = 390;
(async () => {
  const browser = await chromium.launch();
  let found = 0;
  try {
    for (const file of process.argv.slice(2)) {
      for (const scheme of ['dark', 'light']) {
        const page = await browser.newPage();
        await page.setViewport({width: Width, height: 844, isMobile: true, hasTouch: true});
        await page.emulateMediaFeatures([{name: 'prefers-color-scheme', value: scheme}]);
        await page.goto('file://' + file);
        const cut = await page.evaluate(() => {
          const edge = document.documentElement.clientWidth;
          const clipOf = (element) => {
            let left = -Infinity, right = Infinity;
            for (let e = element; e && e !== document.documentElement; e = e.parentElement) {
              const style = getComputedStyle(e);
              const x = style.overflowX;
              if (x === 'hidden' || x === 'clip' || style.clip !== 'auto') {
                const box = e.getBoundingClientRect();
                left = Math.max(left, box.left);
                right = Math.min(right, box.right);
              }
            }
            return {left, right};
          };
          const out = [];
          const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          for (let node = walker.nextNode(); node; node = walker.nextNode()) {
            if (!node.textContent.trim()) continue;
            const clip = clipOf(node.parentElement);
            const range = document.createRange();
            range.selectNodeContents(node);
            for (const r of range.getClientRects()) {
              if (r.width === 0 || r.height === 0) continue;
              const left = Math.max(r.left, clip.left), right = Math.min(r.right, clip.right);
              if (right <= left) continue;
              if (right > edge + 0.5 || left < -0.5) {
                out.push(JSON.stringify(node.textContent.trim().slice(0, 60)) + ' at ' + Math.round(left) + ' to ' +
                         Math.round(right) + ' of ' + edge);
                break;
              }
            }
          }
          return out;
        });
        for (const line of cut) {
          found++;
          console.log(file + ' (' + scheme + '): ' + line);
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
