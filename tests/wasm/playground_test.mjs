// SPDX-License-Identifier: BSD-2-Clause
// The playground page as a user opens it: a settings link, the fixture
// playing, the processed canvas showing the setting, and bad input shown as
// a message on the page with nothing thrown into the console.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import path from 'node:path';
import { ffmpeg, launchChromium, makeWebM, scratch, serve, siteDir } from './common.mjs';

makeWebM('clip.webm', '320x240', 20);
writeFileSync(path.join(scratch, 'not-a-video.webm'), 'this is text, not a video');
const server = await serve();
const browser = await launchChromium();
after(async () => {
    await browser.close();
    server.close();
});

// Opens the page with query, waits for frames to be processed, and returns
// the page, what the console and page errors said, and the canvas's pixels.
async function open(query, { frames = 3 } = {}) {
    const page = await browser.newPage({ viewport: { width: 1400, height: 860 } });
    const problems = [];
    page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
    page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
    await page.goto(`${server.url}/index.html?${query}`);
    await page.waitForSelector('body[data-ready=true]');
    if (frames > 0) await page.waitForFunction((n) => window.qzPlayground.frames >= n, frames, { timeout: 60000 });
    const pixels = await page.evaluate(() => {
        const c = document.getElementById('out');
        const d = c.getContext('2d').getImageData(0, 0, c.width, c.height);
        return { width: c.width, height: c.height, data: Array.from(d.data) };
    });
    return { page, problems, pixels };
}

const at = (p, x, y) => p.data.slice((y * p.width + x) * 4, (y * p.width + x) * 4 + 3);

test('a settings link plays the fixture with the settings applied', async (t) => {
    await t.test('filters=grey: every pixel grey, the controls show it', async () => {
        const { page, problems, pixels } = await open('src=/scratch/clip.webm&width=640&height=360&filters=grey');
        assert.equal(pixels.width, 640);
        assert.equal(pixels.height, 360);
        let worst = 0, spread = 0;
        for (let i = 0; i < pixels.data.length; i += 4) {
            const [r, g, b] = pixels.data.slice(i, i + 3);
            worst = Math.max(worst, Math.abs(r - g), Math.abs(g - b), Math.abs(r - b));
            spread = Math.max(spread, r);
        }
        assert.ok(worst <= 2, `a coloured pixel (channels ${worst} apart)`);
        assert.ok(spread > 100, 'the picture is there, not black');
        assert.equal(await page.isChecked('#controls input[value=grey]'), true);
        assert.equal(await page.inputValue('#set-width'), '640');
        await page.screenshot({ path: path.join(scratch, 'playground-grey.png') });
        assert.deepEqual(problems, []);
        await page.close();
    });
    await t.test('a 16:9 picture in a 4:3 output: black bars above and below', async () => {
        const { page, problems, pixels } = await open('src=/scratch/clip.webm&width=640&height=480&aspect=16-9&saturation=50');
        // 640 x 360 picture centred: 60 rows of black at the top and the bottom.
        for (const y of [0, 30, 59, 420, 479]) for (const x of [0, 320, 639])
            assert.deepEqual(at(pixels, x, y), [0, 0, 0], `bar at ${x},${y}`);
        const inside = [at(pixels, 320, 240), at(pixels, 100, 200), at(pixels, 500, 300)];
        assert.ok(inside.some((p) => Math.max(...p) > 40), 'the picture between the bars');
        await page.screenshot({ path: path.join(scratch, 'playground-bars.png') });
        assert.deepEqual(problems, []);
        await page.close();
    });
    await t.test('a change made on the page goes into the address', async () => {
        const { page, problems } = await open('src=/scratch/clip.webm&brightness=10');
        await page.selectOption('#set-aspect', '4-3');
        await page.check('#controls input[value=sepia]');
        const query = new URL(page.url()).searchParams;
        assert.equal(query.get('brightness'), '10');
        assert.equal(query.get('aspect'), '4-3');
        assert.equal(query.get('filters'), 'sepia');
        assert.deepEqual(problems, []);
        await page.close();
    });
});

test('an anamorphic clip is shown at its display shape, as the video beside it', async () => {
    // 320x240 pixels twice as wide as high: shown 640x240.
    ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=320x240:rate=10', '-frames:v', '10', '-vf', 'setsar=2/1', '-c:v', 'libvpx-vp9',
           '-pix_fmt', 'yuv420p', '-deadline', 'realtime', '-cpu-used', '8', '-b:v', '400k', path.join(scratch, 'wide.webm'));
    for (const [query, ratio, size] of [['src=/scratch/wide.webm&brightness=5', 640 / 240, [320, 240]],
                                        ['src=/scratch/wide.webm&cropLeft=20', 600 / 240, [300, 240]],
                                        ['src=/scratch/wide.webm&width=400&height=300&aspect=source', 400 / 300, [400, 300]]]) {
        const { page, problems, pixels } = await open(query);
        assert.deepEqual([pixels.width, pixels.height], size, query);
        const shown = await page.evaluate(() => {
            const box = document.getElementById('out').getBoundingClientRect();
            return box.width / box.height;
        });
        assert.ok(Math.abs(shown - ratio) < 0.02, `${query}: shown at ${shown.toFixed(3)}, not ${ratio.toFixed(3)}`);
        assert.deepEqual(problems, []);
        await page.close();
    }
});

test('bad input shows a message on the page, never an exception', async () => {
    const cases = [
        ['src=/scratch/not-a-video.webm', /cannot play '\/scratch\/not-a-video.webm': not a video/],
        ['src=/scratch/clip.webm&brightness=999', /brightness: bad value '999': must be a whole number from -255 to 255/],
        ['src=/scratch/clip.webm&aspect=wide', /aspect: bad value 'wide': must be one of none, source, 16-9, 4-3 or fill/],
        ['src=/scratch/clip.webm&filters=grey,blur', /filters: bad value 'grey,blur'/],
    ];
    for (const [query, message] of cases) {
        const { page, problems } = await open(query, { frames: 0 });
        await page.waitForFunction(() => !document.getElementById('message').hidden, null, { timeout: 60000 });
        assert.match(await page.textContent('#message'), message, query);
        assert.deepEqual(problems.filter((p) => !p.includes('Failed to load resource')), [], query);
        await page.close();
    }
    // A value typed into a control: refused with the message, the control back at the value in force.
    const { page } = await open('src=/scratch/clip.webm');
    await page.fill('#controls input[aria-label="Contrast % value"]', '5000');
    await page.press('#controls input[aria-label="Contrast % value"]', 'Enter');
    assert.match(await page.textContent('#message'), /contrast: bad value '5000': must be a whole number from -100 to 1000/);
    assert.equal(await page.inputValue('#controls input[aria-label="Contrast % value"]'), '0');
    await page.selectOption('#snapType', 'jpeg');
    await page.click('#snapshot');
    assert.match(await page.textContent('#message'), /JPEG snapshots are not part of the WebAssembly build/);
    await page.selectOption('#snapType', 'bmp');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#snapshot')]);
    assert.equal(download.suggestedFilename(), 'qzdataprocess-snapshot.bmp');
    assert.equal(await page.locator('#message').isHidden(), true);
    await page.close();
});

test('as the README opens it: python3 -m http.server, a local file picked, a watermark picked', async () => {
    const port = await new Promise((resolve) => {
        const probe = createServer().listen(0, '127.0.0.1', () => {
            const p = probe.address().port;
            probe.close(() => resolve(p));
        });
    });
    const server = spawn('python3', ['-m', 'http.server', '-b', '127.0.0.1', '-d', siteDir, String(port)],
                         { stdio: 'ignore' });
    try {
        const page = await browser.newPage();
        const problems = [];
        page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
        page.on('console', (m) => m.type() === 'error' && problems.push(`console: ${m.text()}`));
        for (let i = 0; ; ++i) {
            try {
                await page.goto(`http://127.0.0.1:${port}/?filters=sepia`);
                break;
            } catch (e) {
                if (i > 50) throw e;
                await new Promise((r) => setTimeout(r, 100));
            }
        }
        await page.waitForSelector('body[data-ready=true]');
        await page.setInputFiles('#file', path.join(scratch, 'clip.webm'));
        await page.waitForFunction(() => window.qzPlayground.frames >= 3, null, { timeout: 60000 });
        const mark = path.join(scratch, 'mark-red.png');
        ffmpeg('-f', 'lavfi', '-i', 'color=c=red:s=64x32,format=rgba', '-frames:v', '1', mark);
        await page.setInputFiles('#mark', mark);
        await page.waitForFunction(() => !document.getElementById('unmark').disabled, null, { timeout: 20000 });
        // The centred watermark (80 % of the width) is opaque red in the middle of the picture.
        await page.waitForFunction(() => {
            const c = document.getElementById('out');
            const [r, g, b] = c.getContext('2d').getImageData(c.width >> 1, c.height >> 1, 1, 1).data;
            return r > 200 && g < 60 && b < 60;
        }, null, { timeout: 20000 });
        assert.equal(await page.textContent('#srcInfo'), '320 × 240');
        assert.deepEqual(problems, []);
        await page.close();
    } finally {
        server.kill();
    }
});
