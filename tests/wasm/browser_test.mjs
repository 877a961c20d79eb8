// SPDX-License-Identifier: BSD-2-Clause
// The module in a page of Debian's chromium: a VP9 WebM decoded by WebCodecs,
// each frame through VideoProcess, the planes against qzproc's for the same
// file and settings, byte for byte (VP9 decoding is bit-exact on both sides).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { cases, ffmpeg, firstDifference, launchChromium, makeWatermark, makeWebM, nativeFrames, scratch, serve } from './common.mjs';

const clip = makeWebM('clip.webm', '320x240', 6);
makeWatermark();
writeFileSync(path.join(scratch, 'blank.html'), '<!doctype html><title>qz</title>');
const server = await serve();
const browser = await launchChromium();
after(async () => {
    await browser.close();
    server.close();
});

// A blank page of the test server, with the page's errors collected.
async function blankPage() {
    const page = await browser.newPage();
    const problems = [];
    page.on('pageerror', (e) => problems.push(e.message));
    await page.goto(`${server.url}/scratch/blank.html`);
    return { page, problems };
}

// Runs every case in one page: decoded once, processed per case; base64 planes back.
// mode 'inPlace': each frame copied by VideoFrame.copyTo into the object's
// inputPlanes() and processed into its outputPlanes(); 'view': each result
// taken as views of the module's memory ({ view: true }), read before the next call.
async function moduleFrames(settingsList, mode = 'copy') {
    const { page, problems } = await blankPage();
    const results = await page.evaluate(async ([list, mode]) => {
        const { default: QZDataProcess } = await import('/qzdataprocess/index.js');
        const { readWebM } = await import('/webm.js');
        const qz = await QZDataProcess();
        const movie = readWebM(await (await fetch('/scratch/clip.webm')).arrayBuffer());
        const frames = [];
        const decoder = new VideoDecoder({ output: (f) => frames.push(f), error: (e) => { throw e; } });
        // Chromium's frames say BT.709 whatever the VP9 stream says unless the container's colour is given.
        decoder.configure({ codec: movie.codec, codedWidth: movie.width, codedHeight: movie.height,
                            colorSpace: movie.colorSpace });
        for (const f of movie.frames)
            decoder.decode(new EncodedVideoChunk({ type: f.key ? 'key' : 'delta', timestamp: f.timestamp, data: f.data }));
        await decoder.flush();
        if (frames.some((f) => f.colorSpace.matrix !== 'smpte170m')) throw new Error('the frames are not BT.601');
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
                if (mode === 'inPlace') {
                    const { x, y, width: w, height: h } = frame.visibleRect;
                    const input = video.inputPlanes(w, h), at = input.y.byteOffset;
                    const layout = [input.y, input.u, input.v].map((plane, i) =>
                        ({ offset: plane.byteOffset - at, stride: i ? (w + 1) >> 1 : w }));
                    const all = new Uint8Array(input.y.buffer, at, input.v.byteOffset + input.v.length - at);
                    await frame.copyTo(all, { rect: { x, y, width: w, height: h }, layout });
                    const output = video.outputPlanes();
                    p = video.process(input, { into: output });
                    if (p !== output || p.y.buffer !== input.y.buffer) throw new Error('not written in place');
                } else if (mode === 'view') {
                    p = await video.process(frame, { view: true });
                    if (p.y.buffer !== video.outputPlanes().y.buffer) throw new Error('not a view of the module');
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
    }, [settingsList, mode]);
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

test('frames copied into inputPlanes() and processed into outputPlanes(), or taken as views, give the same bytes', async () => {
    const mark = makeWatermark();
    const copied = await moduleFrames(cases);
    for (const mode of ['inPlace', 'view']) {
        const results = await moduleFrames(cases, mode);
        cases.forEach((settings, i) => {
            const { size, bytes } = results[i];
            assert.deepEqual(bytes, copied[i].bytes, `${mode} ${JSON.stringify(settings)}`);
            const native = nativeFrames(clip, settings, mark);
            assert.equal(firstDifference(bytes, native, size[0], size[1]), null, `${mode} ${JSON.stringify(settings)}`);
        });
    }
});

test('VideoFrames given while another call is under way, or closed at once, give their own bytes', async () => {
    const { page, problems } = await blankPage();
    const results = await page.evaluate(async () => {
        const { default: QZDataProcess } = await import('/qzdataprocess/index.js');
        const qz = await QZDataProcess();
        const w = 64, h = 36, size = w * h + 2 * (w / 2) * (h / 2);
        const datas = [1, 2, 3].map((k) => Uint8Array.from({ length: size }, (_, i) => (i * (k + 5) + (i >> 6) * k) & 255));
        const frameOf = (d) => new VideoFrame(d, { format: 'I420', codedWidth: w, codedHeight: h, timestamp: 0 });
        const planesOf = (d) => ({ width: w, height: h, y: d.subarray(0, w * h), u: d.subarray(w * h, w * h * 5 / 4),
                                   v: d.subarray(w * h * 5 / 4) });
        const settings = { width: 40, height: 24, brightness: 12, contrast: 25, saturation: 30 };
        const text = (p) => JSON.stringify([p.width, p.height, [...p.y], [...p.u], [...p.v]]);
        const video = new qz.VideoProcess(settings);
        const expected = [];
        for (const d of datas) expected.push(text(await video.process(frameOf(d))));
        const out = {};
        // Three frames at once on one object, each closed as soon as it is given.
        const frames = datas.map(frameOf);
        const pending = frames.map((f) => video.process(f));
        for (const f of frames) f.close();
        out.together = (await Promise.all(pending)).map(text);
        // Planes of another frame, and a larger frame's input buffer (which moves
        // the buffer), while a frame's copy is under way.
        const during = video.process(frameOf(datas[0]));
        out.planes = text(video.process(planesOf(datas[1])));
        out.during = text(await during);
        const moved = video.process(frameOf(datas[2]));
        video.inputPlanes(2 * w, 2 * h);
        out.moved = text(await moved);
        // Another object's call that grows the memory meanwhile.
        const grown = video.process(frameOf(datas[1]), { view: true });
        new qz.VideoProcess().inputPlanes(4000, 4000);
        out.grown = text(await grown);
        return { expected, out };
    });
    await page.close();
    assert.deepEqual(problems, []);
    const { expected, out } = results;
    assert.deepEqual(out.together, expected);
    assert.equal(out.planes, expected[1]);
    assert.equal(out.during, expected[0]);
    assert.equal(out.moved, expected[2]);
    assert.equal(out.grown, expected[1]);
});

// One frame of testsrc2 as raw I420 for the page and as Y4M (with its pixel aspect) for qzproc.
function makeFrame(name, size, sar) {
    const raw = path.join(scratch, `${name}.yuv`), y4m = path.join(scratch, `${name}.y4m`);
    const source = ['-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=10`, '-frames:v', '1', '-pix_fmt', 'yuv420p'];
    ffmpeg(...source, '-f', 'rawvideo', raw);
    ffmpeg(...source, '-vf', `setsar=${sar}`, y4m);
    return y4m;
}

test('a VideoFrame is read in its visible rectangle, its display size giving the pixel aspect', async () => {
    const mark = makeWatermark();
    const pal = makeFrame('pal', '720x576', '64/45'), hd = makeFrame('hd', '1920x1080', '1/1');
    // coded: the frame's buffer, the picture at `at` inside it; display: its display size (null: the visible one);
    // space: the frame's matrix, what qzproc guesses for the Y4M by its size.
    const frameCases = [
        { raw: 'pal.yuv', size: [720, 576], coded: [720, 576], at: [0, 0], display: [1024, 576], native: pal, space: 'smpte170m',
          settings: { aspect: 'source', width: 1280, height: 720 } },
        { raw: 'pal.yuv', size: [720, 576], coded: [736, 592], at: [8, 4], display: [1024, 576], native: pal, space: 'smpte170m',
          settings: { aspect: 'fill', width: 640, height: 640, watermark: true, watermarkPosition: 'bottom-right' } },
        { raw: 'hd.yuv', size: [1920, 1080], coded: [1920, 1088], at: [0, 0], display: null, native: hd, space: 'bt709',
          settings: { aspect: 'source', width: 640, height: 480, brightness: 10 } },
    ];
    const { page, problems } = await blankPage();
    const results = await page.evaluate(async (list) => {
        const { default: QZDataProcess } = await import('/qzdataprocess/index.js');
        const qz = await QZDataProcess();
        // The watermark as a VideoFrame whose visible rectangle is inside a larger buffer, shown wider.
        const rgba = new Uint8Array(await (await fetch('/scratch/mark.rgba')).arrayBuffer());
        const markBuffer = new Uint8Array(64 * 40 * 4).fill(0x77);
        for (let row = 0; row < 24; ++row) markBuffer.set(rgba.subarray(row * 48 * 4, (row + 1) * 48 * 4), ((row + 8) * 64 + 8) * 4);
        const out = [];
        for (const { raw, size: [w, h], coded: [cw, ch], at: [x, y], display, space, settings: { watermark, ...settings } } of list) {
            const bytes = new Uint8Array(await (await fetch(`/scratch/${raw}`)).arrayBuffer());
            const data = new Uint8Array(cw * ch + 2 * (cw / 2) * (ch / 2)).fill(0x5a);
            const planes = [[0, w, h, cw, x, y], [w * h, w / 2, h / 2, cw / 2, x / 2, y / 2],
                            [w * h + (w / 2) * (h / 2), w / 2, h / 2, cw / 2, x / 2, y / 2]];
            const bases = [0, cw * ch, cw * ch + (cw / 2) * (ch / 2)];
            planes.forEach(([from, pw, ph, stride, px, py], i) => {
                for (let r = 0; r < ph; ++r)
                    data.set(bytes.subarray(from + r * pw, from + (r + 1) * pw), bases[i] + (py + r) * stride + px);
            });
            const frame = new VideoFrame(data, { format: 'I420', codedWidth: cw, codedHeight: ch, timestamp: 0,
                visibleRect: { x, y, width: w, height: h }, colorSpace: { matrix: space, fullRange: false },
                ...(display ? { displayWidth: display[0], displayHeight: display[1] } : {}) });
            const video = new qz.VideoProcess(settings);
            if (watermark) {
                const markFrame = new VideoFrame(markBuffer, { format: 'RGBA', codedWidth: 64, codedHeight: 40, timestamp: 0,
                    visibleRect: { x: 8, y: 8, width: 48, height: 24 }, displayWidth: 96, displayHeight: 24 });
                await video.setWatermark(markFrame);
                markFrame.close();
            }
            const p = await video.process(frame);
            frame.close();
            video.delete();
            let text = '';
            for (const plane of [p.y, p.u, p.v]) for (let i = 0; i < plane.length; i += 8192)
                text += String.fromCharCode(...plane.subarray(i, i + 8192));
            out.push({ size: [p.width, p.height], data: btoa(text) });
        }
        return out;
    }, frameCases.map(({ native, ...c }) => c));
    await page.close();
    assert.deepEqual(problems, []);
    frameCases.forEach((c, i) => {
        const { size, data } = results[i];
        const bytes = Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0));
        const native = nativeFrames(c.native, c.settings, mark);
        assert.equal(firstDifference(bytes, native, size[0], size[1]), null, JSON.stringify(c));
    });
});

test("a VideoFrame's rotation and flip turn it under auto; a direction that is set wins", async () => {
    const { page, problems } = await blankPage();
    const results = await page.evaluate(async () => {
        const { default: QZDataProcess } = await import('/qzdataprocess/index.js');
        const qz = await QZDataProcess();
        const w = 34, h = 18, size = w * h + 2 * (w / 2) * (h / 2);
        const data = new Uint8Array(size);
        let seed = 3;
        for (let i = 0; i < size; ++i) data[i] = (seed = (seed * 1103515245 + 12345) >>> 0) >>> 24;
        const run = async (init, settings) => {
            const frame = new VideoFrame(data, { format: 'I420', codedWidth: w, codedHeight: h, timestamp: 0, ...init });
            const given = { rotation: frame.rotation, flip: frame.flip };
            const video = new qz.VideoProcess(settings);
            const p = await video.process(frame);
            frame.close();
            const out = { given, width: p.width, height: p.height, bytes: [...p.y, ...p.u, ...p.v] };
            video.delete();
            return out;
        };
        // The browser's rotation and flip, and the direction that shows such a frame upright.
        const cases = [
            { init: { rotation: 90 }, direction: '90r' },
            { init: { rotation: 180 }, direction: '180' },
            { init: { rotation: 270 }, direction: '90l' },
            { init: { flip: true }, direction: 'horiz' },
            { init: { rotation: 90, flip: true }, direction: 'ul-lr' },
            { init: { rotation: 180, flip: true }, direction: 'vert' },
            { init: { rotation: 270, flip: true }, direction: 'ur-ll' },
        ];
        const out = [];
        for (const c of cases) {
            const followed = await run(c.init, {});
            // Where the browser gives no rotation or flip (undefined), the frame takes the setting.
            const honoured = followed.given.rotation === (c.init.rotation ?? 0) && followed.given.flip === (c.init.flip ?? false);
            const expected = await run({}, { videoDirection: honoured ? c.direction : 'identity' });
            const set = await run(c.init, { videoDirection: 'vert' });
            const vert = await run({}, { videoDirection: 'vert' });
            out.push({ c, honoured, followed: JSON.stringify([followed.width, followed.height, followed.bytes]) ===
                           JSON.stringify([expected.width, expected.height, expected.bytes]),
                       set: JSON.stringify(set.bytes) === JSON.stringify(vert.bytes) });
        }
        return out;
    });
    await page.close();
    assert.deepEqual(problems, []);
    for (const r of results) {
        assert.ok(r.followed, `auto: ${JSON.stringify(r.c)} (the browser ${r.honoured ? 'gives' : 'does not give'} it)`);
        assert.ok(r.set, `a direction set: ${JSON.stringify(r.c)}`);
    }
});
