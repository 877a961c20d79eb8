// SPDX-License-Identifier: BSD-2-Clause
// The browser side of scripts/bench-wasm.sh: video.process in Debian's
// chromium on a 1080p frame to 720p bilinear with brightness, contrast and
// saturation (the native bench's settings and bytes); prints the median ms
// of the planes path (new arrays, written into an earlier result, views of
// the module's memory as the result, and in place: inputPlanes()/outputPlanes())
// and of the VideoFrame path (new arrays, into, views), one line each. Each sample is the mean of a batch
// of frames: a page's clock is coarsened to 0.1 ms. Then rounds that time
// the native library at its SSE4.1 level (bench_browser) and the browser's
// into, views and VideoFrame forms one after the other, so that a slow moment of the
// machine hits both sides alike; the median of the rounds' ratios is printed.
import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { launchChromium, scratch, serve } from '../tests/wasm/common.mjs';

const runs = Number(process.argv[2] ?? 200);
writeFileSync(path.join(scratch, 'blank.html'), '<!doctype html><title>bench</title>');
const server = await serve();
const browser = await launchChromium();
const page = await browser.newPage();
await page.goto(`${server.url}/scratch/blank.html`);
const result = await page.evaluate(async (runs) => {
    const { default: QZDataProcess } = await import('/qzdataprocess/index.js');
    const qz = await QZDataProcess();
    const w = 1920, h = 1080, n = w * h * 3 / 2;
    const bytes = new Uint8Array(n);
    for (let i = 0; i < n; ++i) bytes[i] = Number((BigInt(i) * 2654435761n) & 0xffffffffn) >>> 13 & 255;
    const planes = { width: w, height: h, y: bytes.subarray(0, w * h), u: bytes.subarray(w * h, w * h * 5 / 4),
                     v: bytes.subarray(w * h * 5 / 4) };
    const video = new qz.VideoProcess({ width: 1280, height: 720, method: 'bilinear', brightness: 12, contrast: 25, saturation: 30 });
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const batch = 10, samples = Math.max(1, Math.round(runs / batch));
    const measure = async (step, count = samples, warm = 20) => {
        // Only the VideoFrame path hands back a promise to wait for.
        const run = async () => { const r = step(); if (r) await r; };
        for (let i = 0; i < warm; ++i) await run();
        const times = [];
        for (let s = 0; s < count; ++s) {
            const t0 = performance.now();
            for (let i = 0; i < batch; ++i) await run();
            times.push((performance.now() - t0) / batch);
        }
        return median(times);
    };
    const planeTime = await measure(() => { video.process(planes); });
    let into = video.process(planes);
    const reuseTime = await measure(() => { into = video.process(planes, { into }); });
    const viewTime = await measure(() => { video.process(planes, { view: true }); });
    // Zero copy: the input written in place once (a page's decoder or
    // VideoFrame.copyTo would write it there), the result written in place.
    let input = video.inputPlanes(w, h);
    input.y.set(planes.y), input.u.set(planes.u), input.v.set(planes.v);
    let out = video.outputPlanes();
    const zeroTime = await measure(() => { out = video.process(input, { into: out }); });
    // The same with the page's planes copied into the input views each frame.
    const filledTime = await measure(() => {
        input = video.inputPlanes(w, h);
        input.y.set(planes.y), input.u.set(planes.u), input.v.set(planes.v);
        out = video.process(input, { into: out });
    });
    const frame = new VideoFrame(bytes, { format: 'I420', codedWidth: w, codedHeight: h, timestamp: 0 });
    const frameTime = await measure(() => video.process(frame));
    const frameIntoTime = await measure(() => video.process(frame, { into }));
    const frameViewTime = await measure(() => video.process(frame, { view: true }));
    // What a result's own new arrays cost the page by themselves: a fresh
    // array of the output's size, filled (the difference between the first two paths).
    const outBytes = into.y.length + into.u.length + into.v.length;
    const freshTime = await measure(() => { new Uint8Array(outBytes).set(bytes.subarray(0, outBytes)); });
    // Kept for the rounds below.
    globalThis.qzClose = () => frame.close();
    globalThis.qzRound = async (samplesEach) => ({
        reuse: await measure(() => { into = video.process(planes, { into }); }, samplesEach, 5),
        view: await measure(() => { video.process(planes, { view: true }); }, samplesEach, 5),
        zero: await measure(() => { out = video.process(input, { into: out }); }, samplesEach, 5),
        frame: await measure(() => video.process(frame), samplesEach, 5),
        frameInto: await measure(() => video.process(frame, { into }), samplesEach, 5),
    });
    return { planes: planeTime, reuse: reuseTime, view: viewTime, zero: zeroTime, filled: filledTime, frame: frameTime,
             frameInto: frameIntoTime, frameView: frameViewTime, fresh: freshTime };
}, runs);
console.log(`browser planes ${result.planes.toFixed(3)} ms`);
console.log(`browser reuse ${result.reuse.toFixed(3)} ms`);
console.log(`browser view ${result.view.toFixed(3)} ms`);
console.log(`browser zerocopy ${result.zero.toFixed(3)} ms`);
console.log(`browser zerocopy-filled ${result.filled.toFixed(3)} ms`);
console.log(`browser videoframe ${result.frame.toFixed(3)} ms`);
console.log(`browser videoframe-into ${result.frameInto.toFixed(3)} ms`);
console.log(`browser videoframe-view ${result.frameView.toFixed(3)} ms`);
console.log(`browser fresh ${result.fresh.toFixed(3)} ms`);

// The native SSE4.1 row: ms a frame of one short repetition.
const native = () => {
    const bench = path.join(process.env.QZ_NATIVE_BUILD ?? 'build-bench', 'bench', 'bench_browser');
    const csv = execFileSync(bench, ['--benchmark_filter=SSE41', '--benchmark_min_time=0.2', '--benchmark_format=csv'],
                             { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
    const row = csv.split('\n').find((l) => l.includes('SSE41'));
    return Number(row.split(',')[2]);
};
const rounds = Number(process.env.QZ_BENCH_ROUNDS ?? 15);
const ratios = { reuse: [], view: [], zero: [], frame: [], frameInto: [] };
for (let r = 0; r < rounds; ++r) {
    const n = native();
    const b = await page.evaluate((k) => globalThis.qzRound(k), 5);
    for (const form of Object.keys(ratios)) ratios[form].push(b[form] / n);
}
const mid = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const list = (xs) => xs.map((x) => x.toFixed(2)).join(' ');
for (const form of Object.keys(ratios))
    console.log(`rounds ${form} ${mid(ratios[form]).toFixed(2)} x   ${list(ratios[form])}`);
await page.evaluate(() => globalThis.qzClose());
await browser.close();
server.close();
