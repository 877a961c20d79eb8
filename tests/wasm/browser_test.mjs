// SPDX-License-Identifier: BSD-2-Clause
// The module in a page of Debian's chromium: a VP9 WebM decoded by WebCodecs,
// each frame through VideoProcess, the planes against qzproc's for the same
// file and settings, byte for byte (VP9 decoding is bit-exact on both sides).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { cases, firstDifference, launchChromium, makeWatermark, makeWebM, nativeFrames, scratch, serve } from './common.mjs';

const clip = makeWebM('clip.webm', '320x240', 6);
makeWatermark();
writeFileSync(path.join(scratch, 'blank.html'), '<!doctype html><title>qz</title>');
const server = await serve();
const browser = await launchChromium();
after(async () => {
    await browser.close();
    server.close();
});

// Runs every case in one page: decoded once, processed per case; base64 planes back.
// inPlace: each frame copied by VideoFrame.copyTo into the object's
// inputPlanes() and processed into its outputPlanes().
async function moduleFrames(settingsList, inPlace = false) {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(`${server.url}/scratch/blank.html`);
    const results = await page.evaluate(async ([list, inPlace]) => {
        const { default: QZDataProcess } = await import('/qzdataprocess/index.js');
        const { readWebM } = await import('/webm.js');
        const qz = await QZDataProcess();
        const movie = readWebM(await (await fetch('/scratch/clip.webm')).arrayBuffer());
        const frames = [];
        const decoder = new VideoDecoder({ output: (f) => frames.push(f), error: (e) => { throw e; } });
        decoder.configure({ codec: movie.codec, codedWidth: movie.width, codedHeight: movie.height });
        for (const f of movie.frames)
            decoder.decode(new EncodedVideoChunk({ type: f.key ? 'key' : 'delta', timestamp: f.timestamp, data: f.data }));
        await decoder.flush();
        const markData = await (await fetch('/scratch/mark.png')).arrayBuffer();
        const image = await new ImageDecoder({ data: markData, type: 'image/png', colorSpaceConversion: 'none',
                                               premultiplyAlpha: 'none' }).decode();
        const out = [];
        for (const { watermark, ...settings } of list) {
            const video = new qz.VideoProcess(settings);
            if (watermark) await video.setWatermark(image.image);
            let bytes = '', size = null;
            for (const frame of frames) {
                let p;
                if (inPlace) {
                    const w = frame.displayWidth, h = frame.displayHeight;
                    const input = video.inputPlanes(w, h), at = input.y.byteOffset;
                    const layout = [input.y, input.u, input.v].map((plane, i) =>
                        ({ offset: plane.byteOffset - at, stride: i ? (w + 1) >> 1 : w }));
                    const all = new Uint8Array(input.y.buffer, at, input.v.byteOffset + input.v.length - at);
                    await frame.copyTo(all, { rect: { x: frame.visibleRect.x, y: frame.visibleRect.y, width: w, height: h },
                                              layout });
                    const output = video.outputPlanes();
                    p = video.process(input, { into: output });
                    if (p !== output || p.y.buffer !== input.y.buffer) throw new Error('not written in place');
                } else {
                    p = await video.process(frame);
                }
                size = [p.width, p.height];
                for (const plane of [p.y, p.u, p.v]) for (let i = 0; i < plane.length; i += 8192)
                    bytes += String.fromCharCode(...plane.subarray(i, i + 8192));
            }
            video.delete();
            out.push({ size, data: btoa(bytes), formats: [...new Set(frames.map((f) => f.format))] });
        }
        return out;
    }, [settingsList, inPlace]);
    await page.close();
    assert.deepEqual(problems, []);
    return results.map((r) => ({ ...r, bytes: Uint8Array.from(atob(r.data), (c) => c.charCodeAt(0)) }));
}

test('WebCodecs frames through the module give the native bytes', async () => {
    const mark = makeWatermark();
    const results = await moduleFrames(cases);
    cases.forEach((settings, i) => {
        const { size, bytes, formats } = results[i];
        assert.deepEqual(formats, ['I420'], 'the decoder gives I420');
        const native = nativeFrames(clip, settings, mark);
        assert.equal(firstDifference(bytes, native, size[0], size[1]), null, JSON.stringify(settings));
    });
});

test('frames copied into inputPlanes() and processed into outputPlanes() give the same bytes', async () => {
    const mark = makeWatermark();
    const [inPlace, copied] = [await moduleFrames(cases, true), await moduleFrames(cases)];
    cases.forEach((settings, i) => {
        const { size, bytes } = inPlace[i];
        assert.deepEqual(bytes, copied[i].bytes, JSON.stringify(settings));
        const native = nativeFrames(clip, settings, mark);
        assert.equal(firstDifference(bytes, native, size[0], size[1]), null, JSON.stringify(settings));
    });
});
