// SPDX-License-Identifier: BSD-2-Clause
// The playground's own readout on a 1080p30 VP9 clip processed to 720p with
// brightness, contrast and saturation: ms per frame (the library's share),
// the frame rate that allows, and the frames shown per second.
import path from 'node:path';
import { ffmpeg, launchChromium, scratch, serve } from '../tests/wasm/common.mjs';

const clip = path.join(scratch, 'clip1080.webm');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=1920x1080:rate=30', '-frames:v', '150', '-c:v', 'libvpx-vp9', '-pix_fmt', 'yuv420p',
       '-deadline', 'realtime', '-cpu-used', '8', '-row-mt', '1', '-b:v', '4M', clip);
const server = await serve();
const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(`${server.url}/index.html?src=/scratch/clip1080.webm&width=1280&height=720&brightness=12&contrast=25&saturation=30`);
await page.waitForFunction(() => window.qzPlayground.frames >= 120, null, { timeout: 120000 });
await page.waitForTimeout(600);
const readout = await page.evaluate(() => ({ ms: document.getElementById('ms').textContent, fps: document.getElementById('fps').textContent,
                                             shown: document.getElementById('shown').textContent, message: window.qzPlayground.message ?? '' }));
console.log(`playground 1080p30 -> 720p: ${readout.ms} ms per frame, keeps up with ${readout.fps} fps, ${readout.shown} fps shown${readout.message ? `; message: ${readout.message}` : ''}`);
await page.screenshot({ path: path.join(scratch, 'playground-1080p.png') });
console.log(`screenshot: ${path.join(scratch, 'playground-1080p.png')}`);
process.env.QZ_KEEP_SCRATCH = '1';
await browser.close();
server.close();
