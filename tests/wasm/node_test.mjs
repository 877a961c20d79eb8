// SPDX-License-Identifier: BSD-2-Clause
// The npm package installed from its tarball into an empty directory and used
// from node: its output against the native qzproc and the GStreamer element,
// byte for byte, and its refusals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { cases, ffmpeg, firstDifference, makeWatermark, nativeBuild, nativeFrames, qzproc, scratch, wasmBuild } from './common.mjs';

const tarball = readdirSync(wasmBuild).find((f) => /^qzdataprocess-.*\.tgz$/.test(f));
assert.ok(tarball, `no qzdataprocess-VERSION.tgz in ${wasmBuild}`);
const app = path.join(scratch, 'app');
mkdirSync(app);
writeFileSync(path.join(app, 'package.json'), '{"name":"app","private":true,"type":"module"}');
execFileSync('npm', ['install', '--no-audit', '--no-fund', '--offline', path.join(wasmBuild, tarball)],
             { cwd: app, stdio: ['ignore', 'ignore', 'inherit'] });
const { default: QZDataProcess } = await import(pathToFileURL(path.join(app, 'node_modules/qzdataprocess/index.js')));
const qz = await QZDataProcess();
const mark = makeWatermark();

// An odd-sized clip (chroma rounding on both axes) as Y4M, and its frames.
const y4m = path.join(scratch, 'odd.y4m');
ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=161x91:rate=10', '-frames:v', '3', '-pix_fmt', 'yuv420p', y4m);
function readY4M(file) {
    const bytes = new Uint8Array(readFileSync(file));
    const headerEnd = bytes.indexOf(10);
    const header = new TextDecoder().decode(bytes.subarray(0, headerEnd));
    const width = Number(/ W(\d+)/.exec(header)[1]), height = Number(/ H(\d+)/.exec(header)[1]);
    const cw = (width + 1) >> 1, ch = (height + 1) >> 1, size = width * height + 2 * cw * ch;
    const frames = [];
    for (let at = headerEnd + 1; at < bytes.length; at = bytes.indexOf(10, at) + 1 + size) {
        const p = bytes.indexOf(10, at) + 1;
        frames.push({ width, height, y: bytes.subarray(p, p + width * height),
                      u: bytes.subarray(p + width * height, p + width * height + cw * ch),
                      v: bytes.subarray(p + width * height + cw * ch, p + size) });
    }
    return frames;
}
const frames = readY4M(y4m);

function runModule(settings, input = frames) {
    const { watermark, ...rest } = settings;
    const video = new qz.VideoProcess(rest);
    if (watermark) video.setWatermark(mark);
    const parts = [];
    let size;
    for (const f of input) {
        const out = video.process(f);
        size = [out.width, out.height];
        parts.push(out.y, out.u, out.v);
    }
    video.delete();
    const all = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let at = 0;
    for (const p of parts) all.set(p, (at += p.length) - p.length);
    return { bytes: all, size };
}


test('every setting gives the native bytes (odd-sized Y4M)', () => {
    for (const settings of cases) {
        const native = nativeFrames(y4m, settings, mark);
        const { bytes, size } = runModule(settings);
        assert.equal(firstDifference(bytes, native, size[0], size[1]), null, JSON.stringify(settings));
    }
});

test('strided planes give the bytes of tight ones', () => {
    const settings = { width: 100, height: 60, brightness: 15 };
    const strided = frames.map((f) => {
        const pad = (plane, w, h, stride) => {
            const out = new Uint8Array(stride * h).fill(0xee);
            for (let r = 0; r < h; ++r) out.set(plane.subarray(r * w, r * w + w), r * stride);
            return out;
        };
        const cw = (f.width + 1) >> 1, ch = (f.height + 1) >> 1;
        return { width: f.width, height: f.height, y: pad(f.y, f.width, f.height, 192), u: pad(f.u, cw, ch, 96),
                 v: pad(f.v, cw, ch, 100), yStride: 192, uStride: 96, vStride: 100 };
    });
    assert.deepEqual(runModule(settings, strided).bytes, runModule(settings).bytes);
});

test('a result handed back as options.into is written over with the same bytes', () => {
    const video = new qz.VideoProcess({ width: 90, height: 50, contrast: 20 });
    const first = video.process(frames[0]);
    const expected = video.process(frames[1]);
    const again = video.process(frames[1], { into: first });
    assert.equal(again, first);
    assert.deepEqual({ ...again }, { ...expected });
    assert.throws(() => video.process(frames[1], { into: { width: 90, height: 50, y: new Uint8Array(10), u: first.u, v: first.v } }),
                  /options.into must be planes of the output size 90x50/);
    video.delete();
});

test('planes in the module\'s memory are read and written in place, with the copying path\'s bytes', () => {
    const settings = { width: 90, height: 50, brightness: 10, contrast: 20, saturation: 30 };
    const video = new qz.VideoProcess(settings), next = new qz.VideoProcess({ width: 40, height: 30, contrast: -10 });
    const parts = [], chained = [];
    for (const f of frames) {
        const input = video.inputPlanes(f.width, f.height);
        input.y.set(f.y), input.u.set(f.u), input.v.set(f.v);
        const output = video.outputPlanes();
        assert.equal(video.process(input, { into: output }), output);
        parts.push(...[output.y, output.u, output.v].map((p) => p.slice()));
        // One object's output views as another's input.
        const out2 = next.process(output);
        chained.push(out2.y, out2.u, out2.v);
    }
    const joined = (list) => Uint8Array.from(list.flatMap((p) => [...p]));
    const copied = runModule(settings);
    assert.deepEqual(joined(parts), copied.bytes);
    assert.equal(firstDifference(joined(parts), nativeFrames(y4m, settings, mark), 90, 50), null);
    assert.deepEqual(joined(chained), runModule({ width: 40, height: 30, contrast: -10 }, frames.map((f) => {
        const o = new qz.VideoProcess(settings);
        const r = o.process(f);
        o.delete();
        return r;
    })).bytes);
    next.delete();
    video.delete();
});

test('views of the module\'s memory from before it grew or of a freed buffer are refused', () => {
    const f = frames[0];
    const video = new qz.VideoProcess({ width: 90, height: 50 });
    const input = video.inputPlanes(f.width, f.height);
    input.y.set(f.y), input.u.set(f.u), input.v.set(f.v);
    const output = video.outputPlanes();
    const copy = { ...output };
    const expected = video.process(f);
    // A frame big enough to grow the memory detaches every view.
    const big = new qz.VideoProcess();
    big.inputPlanes(6000, 6000);
    assert.equal(input.y.length, 0, 'the memory grew');
    assert.throws(() => video.process(input), /plane y is a view of the module's memory from before it grew; take new views with inputPlanes\(\)/);
    // Its own outputPlanes() object gets new views; a copy of it is refused.
    assert.throws(() => video.process(f, { into: copy }), /options.into's plane y is a view of the module's memory other than this object's outputPlanes\(\)/);
    assert.equal(video.process(f, { into: output }), output);
    assert.deepEqual({ ...output }, { ...expected });
    const bigInput = big.inputPlanes(6000, 6000);
    big.delete();
    assert.throws(() => video.process({ width: 6000, height: 6000, ...bigInput }), /plane y is a view of a buffer the module has since replaced or freed/);
    video.delete();
});

test('settings change between frames as on a fresh object', () => {
    const video = new qz.VideoProcess({ width: 80, height: 60 });
    video.process(frames[0]);
    video.set({ width: 120, height: 90, aspect: '16-9', filters: 'grey,sepia' });
    const changed = video.process(frames[1]);
    video.delete();
    const fresh = new qz.VideoProcess({ width: 120, height: 90, aspect: '16-9', filters: ['grey', 'sepia'] });
    assert.deepEqual(changed, fresh.process(frames[1]));
    assert.deepEqual(fresh.settings.filters, ['grey', 'sepia']);
    fresh.delete();
});

test('the BMP snapshot is the library file qzproc writes', () => {
    const settings = { brightness: 25, filters: ['sepia'], flip: true, width: 64, height: 64 };
    const file = path.join(scratch, 'native.bmp');
    execFileSync(qzproc, ['video', y4m, '--snapshot', file, '--at', '1', '--quiet',
                          '--brightness', '25', '--filters', 'sepia', '--flip', '--width', '64', '--height', '64']);
    const video = new qz.VideoProcess(settings);
    video.process(frames[0]);
    video.process(frames[1]);
    assert.deepEqual(video.snapshot('bmp'), new Uint8Array(readFileSync(file)));
    assert.throws(() => video.snapshot('jpeg'), /JPEG snapshots are not part of the WebAssembly build/);
    assert.throws(() => video.snapshot('gif'), /unknown snapshot type 'gif'/);
    video.delete();
});

test('refused values throw the hosts\' messages and change nothing', () => {
    const refusals = [
        [{ brightness: 256 }, "bad value '256' for brightness: must be between -255 and 255"],
        [{ contrast: -101 }, "bad value '-101' for contrast: must be between -100 and 1000"],
        [{ width: 16385 }, "bad value '16385' for width: must be between 0 and 16384"],
        [{ cropLeft: -1 }, "bad value '-1' for cropLeft: must be between 0 and 2147483647"],
        [{ watermarkOpacity: 101 }, "bad value '101' for watermarkOpacity: must be between 0 and 100"],
        [{ saturation: 1.5 }, "bad value '1.5' for saturation: not a whole number"],
        [{ aspect: '21-9' }, "unknown aspect '21-9' (use none, source, 16-9, 4-3 or fill)"],
        [{ method: 'cubic' }, "unknown method 'cubic' (use bilinear or nearest)"],
        [{ filters: ['grey', 'blur'] }, "unknown filter 'blur' (use grey, emboss, invert, threshold, inverse-threshold or sepia)"],
        [{ watermarkPosition: 'middle' }, /unknown watermarkPosition 'middle'/],
        [{ watermarkRect: '1,2,3' }, "bad value '1,2,3' for watermarkRect: expected L,T,R,B"],
        [{ watermarkRect: [0, 0, 1, 10] }, "bad value '0,0,1,10' for watermarkRect: a watermark must be at least 2x2"],
        [{ mirror: 'yes' }, "bad value 'yes' for mirror: must be true or false"],
        [{ crop_left: 3 }, "unknown setting 'crop_left'"],
    ];
    const video = new qz.VideoProcess({ brightness: 5 });
    for (const [settings, message] of refusals) {
        assert.throws(() => video.set({ contrast: 40, ...settings }), { message }, JSON.stringify(settings));
        assert.equal(video.settings.contrast, 0, 'a refused set() applies none of its settings');
    }
    for (const [input, message] of [
        [{ width: 0, height: 10, y: new Uint8Array(0), u: new Uint8Array(0), v: new Uint8Array(0) }, /a frame must be between 1x1/],
        [{ width: 4, height: 4, y: new Uint8Array(15), u: new Uint8Array(4), v: new Uint8Array(4) }, /plane y holds 15 bytes/],
        [{ width: 4, height: 4, y: new Uint8Array(16), u: [1, 2, 3, 4], v: new Uint8Array(4) }, /plane u must be a Uint8Array/],
        [{ width: 4, height: 4, y: new Uint8Array(16), u: new Uint8Array(4), v: new Uint8Array(4), yStride: 3 }, /yStride 3 is below/],
    ])
        assert.throws(() => video.process(input), message);
    assert.throws(() => video.snapshot(), /no frame to snapshot yet|could not/);
    video.delete();
    assert.throws(() => video.process(frames[0]), /this VideoProcess was deleted/);
    for (const [options, message] of [
        [{ inputRate: 999 }, "bad value '999' for inputRate: must be between 1000 and 384000"],
        [{ inputRate: 48000, outputChannels: 3 }, "bad value '3' for outputChannels: must be between 1 and 2"],
        [{ inputRate: 48000, volume: 1001 }, "bad value '1001' for volume: must be between 0 and 1000"],
        [{ inputRate: 48000, outputRate: 44100, quality: 'best' }, "unknown quality 'best' (use high or defined)"],
    ])
        assert.throws(() => new qz.AudioProcess(options), { message });
    const audio = new qz.AudioProcess({ inputRate: 8000, inputChannels: 2 });
    assert.throws(() => audio.push(new Int16Array(3)), /not whole frames of 2 channels/);
    assert.equal(audio.quality, qz.audioQualities.default);
    assert.equal(qz.audioQualities.default, 'high', 'the default every host starts at');
    audio.flush();
    assert.throws(() => audio.push(new Int16Array(2)), /flush\(\) ended this stream/);
    audio.delete();
});

test('audio blocks give the GStreamer element\'s bytes', (t) => {
    const plugins = path.join(nativeBuild, 'gst');
    // quality: the element's and the module's, each at its default when not given.
    const blocks = [[44100, 2, 48000, 1, 80, 1000, 'defined'], [48000, 1, 22050, 2, 100, 4096, 'defined'],
                    [8000, 2, 8000, 2, 250, 333, 'defined'], [32000, 2, 44100, 2, 100, 20000, 'defined'],
                    [44100, 2, 48000, 2, 100, 1024, undefined], [48000, 2, 16000, 1, 90, 700, 'high']];
    for (const [inRate, inCh, outRate, outCh, volume, frames, quality] of blocks) {
        const raw = path.join(scratch, 'in.raw'), out = path.join(scratch, 'out.raw');
        execFileSync('gst-launch-1.0', ['-q', 'audiotestsrc', 'wave=pink-noise', `samplesperbuffer=${frames}`, 'num-buffers=12',
            '!', `audio/x-raw,format=S16LE,rate=${inRate},channels=${inCh},layout=interleaved`, '!', 'tee', 'name=t',
            't.', '!', 'queue', '!', 'filesink', `location=${raw}`,
            't.', '!', 'queue', '!', 'qzaudioprocess', `volume=${volume}`, ...(quality ? [`quality=${quality}`] : []), '!',
            `audio/x-raw,rate=${outRate},channels=${outCh}`, '!', 'filesink', `location=${out}`],
            { env: { ...process.env, GST_PLUGIN_PATH: plugins }, stdio: ['ignore', 'ignore', 'inherit'] });
        const input = new Int16Array(new Uint8Array(readFileSync(raw)).buffer);
        const audio = new qz.AudioProcess({ inputRate: inRate, inputChannels: inCh, outputRate: outRate,
                                            outputChannels: outCh, volume, ...(quality ? { quality } : {}) });
        const got = [];
        for (let at = 0; at < input.length; at += frames * inCh) got.push(...audio.push(input.subarray(at, at + frames * inCh)));
        got.push(...audio.flush());
        audio.delete();
        const native = new Int16Array(new Uint8Array(readFileSync(out)).buffer);
        assert.deepEqual(Int16Array.from(got), native, `${inRate}/${inCh} -> ${outRate}/${outCh} volume ${volume}, blocks of ${frames}, quality ${quality ?? 'default'}`);
    }
    void t;
});

test('the package imports by its name', () => {
    const printed = execFileSync('node', ['--input-type=module', '-e',
        "import QZ from 'qzdataprocess'; const qz = await QZ(); const v = new qz.VideoProcess({ width: 32, height: 18 });" +
        "const o = v.process({ width: 8, height: 8, y: new Uint8Array(64).fill(50), u: new Uint8Array(16).fill(128), v: new Uint8Array(16).fill(128) });" +
        "v.delete(); console.log(o.width, o.height, o.y[0]);"], { cwd: app, encoding: 'utf8' });
    assert.equal(printed.trim(), '32 18 50');
    const files = readdirSync(path.join(app, 'node_modules/qzdataprocess')).sort();
    assert.deepEqual(files, ['LICENSE', 'README.md', 'index.d.ts', 'index.js', 'package.json', 'qzdataprocess.mjs', 'qzdataprocess.wasm']);
    const declarations = readFileSync(path.join(app, 'node_modules/qzdataprocess/index.d.ts'), 'utf8');
    for (const s of qz.settings) assert.match(declarations, new RegExp(`\\b${s.name}\\?:`), s.name);
});
