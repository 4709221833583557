// The page checks' browser: Debian's chromium, headless, driven by
// puppeteer-core (which downloads no browser of its own).
const puppeteer = require('puppeteer-core');

exports.launch = () => {
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking'];
  // chromium will not start as root without it
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath: '/usr/bin/chromium', headless: true, args});
};
