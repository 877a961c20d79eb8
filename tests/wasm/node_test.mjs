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


test('views of another object\'s buffers as input are read where they are, even when the memory grows', () => {
    const other = new qz.VideoProcess();
    // Big enough that a second buffer of its size cannot fit: the next object's input grows the memory.
    const probe = other.inputPlanes(16, 16).y.buffer.byteLength;
    const side = Math.min(16384, Math.ceil(Math.sqrt(probe / 3)) + 2);
    const theirs = other.inputPlanes(side, side);
    for (const plane of [theirs.y, theirs.u, theirs.v]) for (let i = 0; i < plane.length; ++i) plane[i] = (i * 7 + (i >> 9)) & 255;
    const input = { width: side, height: side, y: theirs.y.subarray(0), u: theirs.u.subarray(0), v: theirs.v.subarray(0) };
    const copy = planesOf(input);
    const settings = { width: 64, height: 36, brightness: 30 };
    const fresh = new qz.VideoProcess(settings);
    const got = fresh.process(input);
    assert.equal(input.y.length, 0, 'the memory grew under the input views');
    const reference = new qz.VideoProcess(settings);
    assert.deepEqual(got, reference.process(copy));
    reference.delete();
    // A subarray from before the growth is refused, not read as nothing.
    assert.throws(() => fresh.process(input), /plane y is a view of the module's memory from before it grew/);
    // A view of a buffer freed since is refused too.
    const at = other.inputPlanes(side, side).y.byteOffset;
    other.delete();
    const freed = new Uint8Array(fresh.outputPlanes().y.buffer, at, side * side);
    assert.throws(() => fresh.process({ ...copy, y: freed }), /plane y is a view of the module's memory outside the buffers it handed out/);
    fresh.delete();
});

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

test('options.view gives views of the output buffer, valid until the next call or a growth', () => {
    const settings = { width: 90, height: 50, brightness: 10, contrast: 20, saturation: 30 };
    const video = new qz.VideoProcess(settings), next = new qz.VideoProcess({ width: 40, height: 30 });
    const expected = frames.map((f) => video.process(f));
    const first = video.process(frames[0], { view: true });
    assert.deepEqual({ ...first }, { ...expected[0] });
    // A view result is another object's input, read where it is.
    assert.deepEqual({ ...next.process(first) }, { ...next.process(expected[0]) });
    const second = video.process(frames[1], { view: true });
    assert.deepEqual({ ...second }, { ...expected[1] });
    // The next call writes the same buffer: the earlier views show its bytes.
    assert.equal(first.y.buffer, second.y.buffer);
    assert.equal(first.y.byteOffset, second.y.byteOffset);
    assert.deepEqual(first.y, expected[1].y);
    for (const [options, message] of [[{ view: true, into: expected[0] }, /options.view and options.into exclude each other/],
                                      [{ view: 'yes' }, /options.view must be true or false/]])
        assert.throws(() => video.process(frames[0], options), message);
    // A growth of the memory detaches them (length 0), and they are refused as
    // input: a frame larger than the whole memory grows it whatever is free.
    const big = new qz.VideoProcess(), side = Math.min(16384, Math.ceil(Math.sqrt(second.y.buffer.byteLength / 1.5)) + 16);
    big.inputPlanes(side, side);
    assert.equal(second.y.length, 0, 'the memory grew');
    assert.throws(() => next.process(second), /plane y is a view of the module's memory from before it grew/);
    big.delete();
    next.delete();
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

// What each setting must be, as the hosts' table words it in every host's message.
const whole = (lo, hi) => `a whole number from ${lo} to ${hi}`;
const must = {
    width: whole(0, 16384), height: whole(0, 16384), cropLeft: whole(0, 16384), cropTop: whole(0, 16384),
    cropRight: whole(0, 16384), cropBottom: whole(0, 16384), brightness: whole(-255, 255),
    contrast: whole(-100, 1000), saturation: whole(-100, 1000), watermarkOpacity: whole(0, 100),
    watermarkMargin: whole(0, 16384), inputRate: whole(1000, 384000), outputRate: whole(1000, 384000),
    inputChannels: whole(1, 2), outputChannels: whole(1, 2), volume: whole(0, 1000),
    method: 'one of bilinear or nearest', aspect: 'one of none, source, 16-9, 4-3 or fill',
    filters: "names among grey, emboss, invert, threshold, inverse-threshold or sepia, joined by ',' or '+'",
    mirror: 'true or false', flip: 'true or false',
    watermarkPosition: 'one of top-left, top, top-right, left, centre, right, bottom-left, bottom or bottom-right',
    watermarkRect: 'L,T,R,B: four whole numbers', watermarkSize: 'one of native or fit', quality: 'one of high or defined',
    hue: whole(-180, 180), gamma: 'a number from 0.01 to 10',
    videoDirection: 'one of identity, 90r, 180, 90l, horiz, vert, ul-lr, ur-ll or auto',
    colorimetry: 'one of bt601, bt709, bt2020, bt601-full, bt709-full, bt2020-full or auto',
};
const refusal = (name, given) => `${name}: bad value '${given}': must be ${must[name]}`;
// Values no whole-number setting takes, whatever its range, with the text the message shows.
const notWhole = [[NaN, 'NaN'], [Infinity, 'Infinity'], [-Infinity, '-Infinity'], [2 ** 53, '9007199254740992'],
                  [2 ** 32, '4294967296'], [0.5, '0.5'], [1e21, '1e+21'], ['12\0', '12\0'], ['\uD800', '\uD800'],
                  ['', ''], [null, 'null'], [true, 'true']];
const edges = { width: [0, 16384], height: [0, 16384], cropLeft: [0, 16384], cropTop: [0, 16384], cropRight: [0, 16384],
                cropBottom: [0, 16384], brightness: [-255, 255], contrast: [-100, 1000], saturation: [-100, 1000],
                watermarkOpacity: [0, 100], watermarkMargin: [0, 16384], hue: [-180, 180] };
// [setting, value, what the settings then show] for a value taken, [setting, value, null, given] for one refused.
const hostile = [
    ...Object.entries(edges).flatMap(([name, [lo, hi]]) => [
        [name, lo, lo], [name, hi, hi], [name, String(hi), hi], [name, ` ${lo} `, lo],
        [name, lo - 1, null, String(lo - 1)], [name, hi + 1, null, String(hi + 1)],
        [name, 2 ** 32 + lo, null, String(2 ** 32 + lo)],
        ...notWhole.map(([v, given]) => [name, v, null, given]),
    ]),
    ['method', 'nearest', 'nearest'], ['method', 'NEAREST', 'nearest'], ['method', 1, null, '1'],
    ['method', 'nearest\0', null, 'nearest\0'], ['method', '\uDC00nearest', null, '\uDC00nearest'],
    ['aspect', '16:9', '16-9'], ['aspect', 'source', 'source'], ['aspect', '16-9\0x', null, '16-9\0x'],
    ['aspect', NaN, null, 'NaN'], ['aspect', 'fill\uD83D', null, 'fill\uD83D'],
    ['filters', 'grey+emboss', ['grey', 'emboss']], ['filters', ['sepia', 'gray'], ['grey', 'sepia']],
    ['filters', 'GREY,invert', ['grey', 'invert']], ['filters', '', []], ['filters', [], []],
    ['filters', 'grey,blur', null, 'grey,blur'], ['filters', 'grey\0', null, 'grey\0'],
    ['filters', ['grey', '\uD800'], null, 'grey,\uD800'], ['filters', 2 ** 53, null, '9007199254740992'],
    ['mirror', true, true], ['mirror', 'on', true], ['mirror', 'No', false], ['mirror', 2, null, '2'],
    ['mirror', NaN, null, 'NaN'], ['mirror', 'true\0', null, 'true\0'], ['flip', 1, true], ['flip', 'maybe', null, 'maybe'],
    ['watermarkPosition', 'center', 'centre'], ['watermarkPosition', 'bottom-right', 'bottom-right'],
    ['watermarkPosition', 5, null, '5'], ['watermarkPosition', 'top\0', null, 'top\0'],
    ['watermarkRect', '10,20,110,220', '10,20,110,220'], ['watermarkRect', [1, 2, 3, 4], '1,2,3,4'],
    ['watermarkRect', { left: -5, top: 6, right: 70, bottom: 80 }, '-5,6,70,80'], ['watermarkRect', null, ''],
    ['watermarkRect', [0, 0, 2 ** 31, 1], null, '0,0,2147483648,1'], ['watermarkRect', [0, 0, NaN, 1], null, '0,0,NaN,1'],
    ['watermarkRect', [0, 0, 1.5, 1], null, '0,0,1.5,1'], ['watermarkRect', '1,2,3', null, '1,2,3'],
    ['watermarkRect', '1,2,3,4\0', null, '1,2,3,4\0'], ['watermarkRect', '1,2,3,\uDFFF', null, '1,2,3,\uDFFF'],
    ['watermarkSize', 'Fit', 'fit'], ['watermarkSize', 'native\0', null, 'native\0'], ['watermarkSize', 0, null, '0'],
    // A decimal: numbers as they are within the range, text as a number written with '.'.
    ['gamma', 0.01, 0.01], ['gamma', 10, 10], ['gamma', 2.5, 2.5], ['gamma', '0.5', 0.5], ['gamma', 1.004, 1],
    ['gamma', 0, null, '0'], ['gamma', 10.5, null, '10.5'], ['gamma', NaN, null, 'NaN'], ['gamma', Infinity, null, 'Infinity'],
    ['gamma', '1,5', null, '1,5'], ['gamma', '0x1', null, '0x1'], ['gamma', '1\0', null, '1\0'], ['gamma', '', null, ''],
    ['videoDirection', '90r', '90r'], ['videoDirection', 'rotate-270', '90l'], ['videoDirection', 'AUTO', 'auto'],
    ['videoDirection', 'custom', null, 'custom'], ['videoDirection', 1, null, '1'], ['videoDirection', '180\0', null, '180\0'],
    ['colorimetry', 'BT709', 'bt709'], ['colorimetry', 'bt2020-full', 'bt2020-full'], ['colorimetry', 'auto', 'auto'],
    ['colorimetry', 'bt709-limited', null, 'bt709-limited'], ['colorimetry', 1, null, '1'], ['colorimetry', 'bt601\0', null, 'bt601\0'],
];

test('hostile values of every setting: taken, or refused with the table\'s message and nothing changed', () => {
    const video = new qz.VideoProcess();
    const offered = new Set(qz.settings.map((s) => s.name));
    for (const [name] of hostile) assert.ok(offered.has(name), `${name} is offered`);
    for (const name of offered) assert.ok(hostile.some(([n]) => n === name), `${name} has hostile values`);
    for (const [name, value, shown, given] of hostile) {
        const what = `${name}: ${typeof value === 'string' ? JSON.stringify(value) : String(value)}`;
        const before = video.settings;
        if (shown !== null) {
            video.set({ [name]: value });
            assert.deepEqual(video.settings[name], shown, what);
            video.set({ [name]: qz.settings.find((s) => s.name === name).default });
        } else {
            assert.throws(() => video.set({ contrast: 40, [name]: value }), { message: refusal(name, given) }, what);
            assert.deepEqual(video.settings, before, `${what}: a refused set() changes nothing`);
        }
    }
    assert.throws(() => video.set({ crop_left: 3 }), { message: "unknown setting 'crop_left'" });
    assert.throws(() => video.set({ 'width\0': 3 }), { message: "unknown setting 'width\0'" });
    video.delete();
});

test('hostile audio values: taken, or refused with the table\'s message', () => {
    const cases = [
        [{ inputRate: 1000 }, true], [{ inputRate: 384000, outputRate: 1000 }, true], [{ inputRate: '48000' }, true],
        [{ inputRate: 999 }, refusal('inputRate', '999')], [{ inputRate: 384001 }, refusal('inputRate', '384001')],
        [{ inputRate: 2 ** 32 + 8000 }, refusal('inputRate', '4294975296')], [{}, refusal('inputRate', 'undefined')],
        [{ inputRate: NaN }, refusal('inputRate', 'NaN')], [{ inputRate: Infinity }, refusal('inputRate', 'Infinity')],
        [{ inputRate: 2 ** 53 }, refusal('inputRate', '9007199254740992')], [{ inputRate: 8000.5 }, refusal('inputRate', '8000.5')],
        [{ inputRate: '8000\0' }, refusal('inputRate', '8000\0')], [{ inputRate: '\uD800' }, refusal('inputRate', '\uD800')],
        [{ inputRate: 48000, outputRate: 2 ** 32 + 44100 }, refusal('outputRate', '4295011396')],
        [{ inputRate: 48000, inputChannels: 1 }, true], [{ inputRate: 48000, inputChannels: 0 }, refusal('inputChannels', '0')],
        [{ inputRate: 48000, inputChannels: 2 ** 32 + 1 }, refusal('inputChannels', '4294967297')],
        [{ inputRate: 48000, outputChannels: 3 }, refusal('outputChannels', '3')],
        [{ inputRate: 48000, volume: 0 }, true], [{ inputRate: 48000, volume: 1000 }, true],
        [{ inputRate: 48000, volume: 1001 }, refusal('volume', '1001')], [{ inputRate: 48000, volume: -1 }, refusal('volume', '-1')],
        [{ inputRate: 48000, volume: 2 ** 31 }, refusal('volume', '2147483648')],
        [{ inputRate: 48000, volume: 2 ** 32 + 100 }, refusal('volume', '4294967396')],
        [{ inputRate: 48000, quality: 'DEFINED' }, true], [{ inputRate: 48000, quality: 'best' }, refusal('quality', 'best')],
        [{ inputRate: 48000, quality: 'high\0' }, refusal('quality', 'high\0')],
        [{ inputRate: 48000, rate: 44100 }, "unknown setting 'rate'"],
    ];
    for (const [options, expected] of cases) {
        if (expected === true) new qz.AudioProcess(options).delete();
        else assert.throws(() => new qz.AudioProcess(options), { message: expected }, JSON.stringify(options));
    }
    const audio = new qz.AudioProcess({ inputRate: 8000, inputChannels: 2, quality: 'Defined' });
    assert.equal(audio.quality, 'defined');
    for (const [v, given] of [[2 ** 31, '2147483648'], [1001, '1001'], [NaN, 'NaN'], [0.5, '0.5'], ['7\0', '7\0']]) {
        assert.throws(() => { audio.volume = v; }, { message: refusal('volume', given) });
        assert.equal(audio.volume, 100, 'a refused volume keeps the old one');
    }
    audio.volume = '250';
    assert.equal(audio.volume, 250);
    audio.delete();
});

test('refused frames, snapshots and streams throw and change nothing', () => {
    const video = new qz.VideoProcess({ brightness: 5 });
    for (const [input, message] of [
        [{ width: 0, height: 10, y: new Uint8Array(0), u: new Uint8Array(0), v: new Uint8Array(0) }, /a frame must be between 1x1/],
        [{ width: 4, height: 4, y: new Uint8Array(15), u: new Uint8Array(4), v: new Uint8Array(4) }, /plane y holds 15 bytes/],
        [{ width: 4, height: 4, y: new Uint8Array(16), u: [1, 2, 3, 4], v: new Uint8Array(4) }, /plane u must be a Uint8Array/],
        [{ width: 4, height: 4, y: new Uint8Array(16), u: new Uint8Array(4), v: new Uint8Array(4), yStride: 3 }, /yStride 3 is below/],
    ])
        assert.throws(() => video.process(input), message);
    assert.throws(() => video.snapshot(), /no frame to snapshot yet|could not/);
    for (const [w, h] of [[2 ** 32 + 16, 16], [16, 2 ** 32 + 16], [16.5, 16], [NaN, 16], [0, 16], [16385, 16]])
        assert.throws(() => video.inputPlanes(w, h), { message: `a frame must be between 1x1 and 16384x16384, not ${w}x${h}` });
    video.delete();
    assert.throws(() => video.process(frames[0]), /this VideoProcess was deleted/);
    const audio = new qz.AudioProcess({ inputRate: 8000, inputChannels: 2 });
    assert.throws(() => audio.push(new Int16Array(3)), /not whole frames of 2 channels/);
    assert.equal(audio.quality, qz.audioQualities.default);
    assert.equal(qz.audioQualities.default, 'high', 'the default every host starts at');
    audio.flush();
    assert.throws(() => audio.push(new Int16Array(2)), /flush\(\) ended this stream/);
    audio.delete();
});

// One frame as planes of the page's memory, and the same planes copied.
const planesOf = (f) => ({ width: f.width, height: f.height, y: f.y.slice(), u: f.u.slice(), v: f.v.slice() });

test('output memory that overlaps an input is refused, and nothing is written', () => {
    const f = frames[0];
    const video = new qz.VideoProcess(), other = new qz.VideoProcess();
    const theirs = other.inputPlanes(f.width, f.height);
    theirs.y.set(f.y), theirs.u.set(f.u), theirs.v.set(f.v);
    const expected = other.process(theirs);
    // A subarray of another object's input views: it would overwrite that object's input.
    const sub = { width: f.width, height: f.height, y: theirs.y.subarray(0), u: theirs.u.subarray(0), v: theirs.v.subarray(0) };
    assert.throws(() => video.process(f, { into: sub }),
                  /options.into's plane y is a view of the module's memory other than this object's outputPlanes\(\): the output would overwrite the module's buffers/);
    assert.throws(() => video.process(f, { into: other.outputPlanes() }), /a view of the module's memory other than this object's outputPlanes/);
    assert.deepEqual(other.process(theirs), expected, 'the other object\'s input is untouched');
    // The page's own memory: the output over the input, or over itself.
    const input = planesOf(f);
    assert.throws(() => video.process(input, { into: input }), /options.into's plane y overlaps the input's plane y: the output would overwrite the input/);
    const shared = new Uint8Array(f.y.length * 2);
    const overInput = { width: f.width, height: f.height, y: shared.subarray(0, f.y.length), u: input.u, v: input.v };
    const intoShared = { width: f.width, height: f.height, y: shared.subarray(f.y.length - 10), u: new Uint8Array(f.u.length), v: new Uint8Array(f.v.length) };
    assert.throws(() => video.process(overInput, { into: intoShared }), /options.into's plane y overlaps the input's plane y/);
    const block = new Uint8Array(f.y.length + f.u.length);
    assert.throws(() => video.process(f, { into: { width: f.width, height: f.height, y: block.subarray(0, f.y.length), u: block.subarray(f.y.length - 1), v: new Uint8Array(f.v.length) } }),
                  /options.into's planes y and u overlap/);
    assert.deepEqual(input, planesOf(f), 'the input is untouched');
    video.delete();
    other.delete();
});

test('setWatermark() takes the image and its place together or not at all', () => {
    const f = frames[0];
    const video = new qz.VideoProcess({ watermarkPosition: 'top-left' });
    video.setWatermark(mark);
    const withMark = video.process(f);
    const red = { width: 8, height: 8, data: new Uint8Array(256).fill(255) };
    for (const place of [{ watermarkOpacity: 500 }, { watermarkPosition: 'middle' }, { watermarkRect: '1,2,3' }, { nope: 1 }])
        assert.throws(() => video.setWatermark(red, place), /bad value|unknown setting/, JSON.stringify(place));
    assert.throws(() => video.setWatermark(null, { watermarkOpacity: 500 }), /watermarkOpacity: bad value '500'/);
    assert.deepEqual(video.process(f), withMark, 'the old image and place still apply');
    assert.equal(video.settings.watermarkPosition, 'top-left');
    video.setWatermark(red, { watermarkOpacity: 50, watermarkPosition: 'centre' });
    assert.notDeepEqual(video.process(f), withMark);
    video.setWatermark(null);
    const none = new qz.VideoProcess({ watermarkOpacity: 50 });
    assert.deepEqual(video.process(f), none.process(f));
    none.delete();
    video.delete();
});

test('planes with a display size keep its pixel aspect, as qzproc keeps the file\'s', () => {
    const sar = path.join(scratch, 'sar.y4m');
    ffmpeg('-f', 'lavfi', '-i', 'testsrc2=size=176x144:rate=10', '-frames:v', '2', '-vf', 'setsar=12/11', '-pix_fmt', 'yuv420p', sar);
    for (const settings of [{ width: 320, height: 180, aspect: 'source' }, { width: 200, height: 200, aspect: 'fill' }]) {
        const wide = readY4M(sar).map((f) => ({ ...f, displayWidth: 192, displayHeight: 144 }));
        const { bytes, size } = runModule(settings, wide);
        assert.equal(firstDifference(bytes, nativeFrames(sar, settings, mark), size[0], size[1]), null, JSON.stringify(settings));
    }
    const video = new qz.VideoProcess();
    assert.throws(() => video.process({ ...frames[0], displayWidth: 0 }), /a display size must be whole numbers from 1 to 2147483647, not 0x/);
    video.delete();
});

test('a crop larger than the frame shows the whole frame, with a warning', () => {
    const f = frames[0];
    const video = new qz.VideoProcess({ cropLeft: 16384, brightness: 9 });
    const warnings = [];
    video.onwarning = (line) => warnings.push(line);
    const got = video.process(f);
    video.process(f);
    const whole = new qz.VideoProcess({ brightness: 9 });
    assert.deepEqual(got, whole.process(f));
    assert.equal(warnings.length, 1, warnings.join('\n'));
    assert.match(warnings[0], new RegExp(`leave nothing of the ${f.width}x${f.height} frame: the whole frame is shown`));
    whole.delete();
    video.delete();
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

test('output planes name their colorimetry, and toImageData shows them with it', () => {
    // One colour over 4x2 pixels: red as BT.709 studio range and as BT.601 full range codes it.
    const solid = (y, u, v, extra = {}) => ({ width: 4, height: 2, y: new Uint8Array(8).fill(y),
                                              u: new Uint8Array(2).fill(u), v: new Uint8Array(2).fill(v), ...extra });
    const near = (image, rgb) => [0, 1, 2].every((c) => Math.abs(image.data[c] - rgb[c]) <= 3);
    const cases = [
        // settings, the input's own colorimetry, the output's, the planes' red
        [{ colorimetry: 'bt709' }, undefined, 'bt709', [63, 102, 240]],
        [{}, 'bt709', 'bt709', [63, 102, 240]],
        [{}, 'bt601-full', 'bt601-full', [76, 85, 255]],
        [{}, undefined, 'bt601', [81, 90, 240]],
        [{ colorimetry: 'bt601' }, 'bt709', 'bt601', [81, 90, 240]],
    ];
    for (const [settings, given, expected, [y, u, v]] of cases) {
        const video = new qz.VideoProcess(settings);
        const out = video.process(solid(y, u, v, given ? { colorimetry: given } : {}));
        video.delete();
        const what = JSON.stringify([settings, given]);
        assert.equal(out.colorimetry, expected, what);
        assert.ok(near(qz.toImageData(out), [255, 0, 0]), what);
    }
    // Read with another matrix, the same codes are another colour; planes saying none are BT.601 studio range.
    assert.ok(!near(qz.toImageData(solid(63, 102, 240), 'bt601'), [255, 0, 0]));
    assert.ok(near(qz.toImageData(solid(81, 90, 240)), [255, 0, 0]));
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
