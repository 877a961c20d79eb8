// SPDX-License-Identifier: BSD-2-Clause
// qzdataprocess: the QZ_DataProcess library compiled to WebAssembly, for
// pages and node. The default export loads the module and gives the API:
//
//   import QZDataProcess from 'qzdataprocess';
//   const qz = await QZDataProcess();
//   const video = new qz.VideoProcess({ width: 1280, height: 720, aspect: '16-9' });
//   const out = await video.process(videoFrame);   // or video.process({ width, height, y, u, v })
//   video.delete();
import createModule from './qzdataprocess.mjs';

const moduleUrl = new URL('./qzdataprocess.wasm', import.meta.url);

async function loadBytes() {
    // Node's fetch takes no file: URLs; the loader reads the file there.
    if (moduleUrl.protocol === 'file:' && typeof process === 'object' && process.versions && process.versions.node) {
        const { readFile } = await import('node:fs/promises');
        return readFile(moduleUrl);
    }
    const response = await fetch(moduleUrl);
    if (!response.ok) throw new Error(`cannot load ${moduleUrl}: HTTP ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
}

function isVideoFrame(x) {
    return typeof VideoFrame === 'function' && x instanceof VideoFrame;
}

// The turn a VideoFrame asks for to be shown upright: its rotation (degrees
// clockwise) and then its flip (left to right), as video-direction numbers
// them. Browsers without the attributes (undefined) give none.
function frameDirection(frame) {
    const rotation = typeof frame.rotation === 'number' ? frame.rotation : 0;
    const flip = frame.flip === true;
    const turn = ((rotation % 360) + 360) % 360;
    if (!flip) return turn === 90 ? 1 : turn === 180 ? 2 : turn === 270 ? 3 : 0;
    return turn === 90 ? 6 : turn === 180 ? 5 : turn === 270 ? 7 : 4;
}

// What a VideoFrame says besides its pixels, read while it is open: the turn,
// the display size (turned too for a frame on its side) and the colours.
function frameShape(frame, width, height) {
    const direction = frameDirection(frame), sideways = direction === 1 || direction === 3 || direction >= 6;
    return { direction, displayWidth: sideways ? frame.displayHeight : frame.displayWidth,
             displayHeight: sideways ? frame.displayWidth : frame.displayHeight,
             colorimetry: frameColorimetry(frame, width, height) };
}

// The colorimetries by their table names, numbered as the module takes them
// (matrix + 3 * full range): Kr and Kb of each matrix, and a VideoFrame's colorSpace.
const colorimetryNames = ['bt601', 'bt709', 'bt2020', 'bt601-full', 'bt709-full', 'bt2020-full'];
const matrices = [
    { kr: 0.299, kb: 0.114, space: { matrix: 'smpte170m', primaries: 'smpte170m', transfer: 'smpte170m' } },
    { kr: 0.2126, kb: 0.0722, space: { matrix: 'bt709', primaries: 'bt709', transfer: 'bt709' } },
    { kr: 0.2627, kb: 0.0593, space: { matrix: 'bt2020-ncl', primaries: 'bt2020', transfer: 'bt709' } },
];

function colorimetryCode(name) {
    const code = colorimetryNames.indexOf(name);
    return code >= 0 ? code : 0;
}

// What a VideoFrame's colorSpace says; a matrix it leaves unsaid is guessed by
// size as players do (BT.709 for HD), a range it leaves unsaid is limited.
function frameColorimetry(frame, width, height) {
    const space = frame.colorSpace ?? {};
    const matrix = space.matrix === 'bt709' ? 1 : space.matrix === 'bt2020-ncl' ? 2
        : space.matrix === 'smpte170m' || space.matrix === 'bt470bg' ? 0 : width >= 1280 || height > 576 ? 1 : 0;
    return matrix + (space.fullRange === true ? 3 : 0);
}

// The I420 planes of planes as one tightly packed VideoFrame.
function toVideoFrame(planes, init = {}) {
    const { width, height, y, u, v } = planes;
    let data;
    if (y.buffer === u.buffer && u.buffer === v.buffer && y.byteOffset + y.length === u.byteOffset &&
        u.byteOffset + u.length === v.byteOffset) {
        // process()'s results are one buffer already (VideoFrame copies it).
        data = new Uint8Array(y.buffer, y.byteOffset, y.length + u.length + v.length);
    } else {
        data = new Uint8Array(y.length + u.length + v.length);
        data.set(y, 0);
        data.set(u, y.length);
        data.set(v, y.length + u.length);
    }
    // The colours tagged as the planes hold them, so that the page shows them so.
    const code = colorimetryCode(planes.colorimetry);
    const colorSpace = { ...matrices[code % 3].space, fullRange: code >= 3 };
    return new VideoFrame(data, {
        format: 'I420', codedWidth: width, codedHeight: height, timestamp: init.timestamp ?? 0, colorSpace,
        ...(init.duration !== undefined ? { duration: init.duration } : {}),
    });
}

// The integer YCbCr to RGB coefficients (in 256ths) of a colorimetry code;
// for BT.601 studio range 298, 409, 100, 208 and 516.
function rgbCoefficients(code) {
    const { kr, kb } = matrices[code % 3], kg = 1 - kr - kb, full = code >= 3;
    const ys = full ? 1 : 255 / 219, cs = full ? 1 : 255 / 224;
    const k = (x) => Math.round(256 * x);
    return { offset: full ? 0 : 16, y: k(ys), rv: k(2 * (1 - kr) * cs), gu: k((2 * kb * (1 - kb) / kg) * cs),
             gv: k((2 * kr * (1 - kr) / kg) * cs), bu: k(2 * (1 - kb) * cs) };
}

// RGBA pixels of the planes for display, each chroma sample over its 2x2 luma
// block, with the planes' colorimetry (what process() gave them; BT.601
// studio range when they say none) or the one named.
function toImageData(planes, colorimetry = planes.colorimetry) {
    const { width, height, y, u, v } = planes;
    const cw = (width + 1) >> 1;
    const rgba = new Uint8ClampedArray(width * height * 4);
    const c = rgbCoefficients(colorimetryCode(colorimetry));
    for (let row = 0; row < height; ++row) {
        const at = (row >> 1) * cw;
        for (let x = 0; x < width; ++x) {
            const yy = c.y * (y[row * width + x] - c.offset);
            const cb = u[at + (x >> 1)] - 128, cr = v[at + (x >> 1)] - 128;
            const o = (row * width + x) * 4;
            rgba[o] = (yy + c.rv * cr + 128) >> 8;
            rgba[o + 1] = (yy - c.gu * cb - c.gv * cr + 128) >> 8;
            rgba[o + 2] = (yy + c.bu * cb + 128) >> 8;
            rgba[o + 3] = 255;
        }
    }
    return typeof ImageData === 'function' ? new ImageData(rgba, width, height) : { width, height, data: rgba };
}

// A UTF-16 code unit of a surrogate pair standing alone: no UTF-8 spells it.
const loneSurrogate = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
const utf8 = new TextDecoder();

// Where two byte ranges of one buffer meet.
function overlaps(a, b) {
    return a.buffer === b.buffer && a.byteOffset < b.byteOffset + b.byteLength && b.byteOffset < a.byteOffset + a.byteLength;
}

export default async function QZDataProcess(options = {}) {
    const wasmBinary = options.wasmBinary ?? (await loadBytes());
    const m = await createModule({ wasmBinary, print() {}, printErr() {} });
    const table = JSON.parse(m.UTF8ToString(m._qzw_settings())).map((s) => Object.freeze(s));
    const settings = Object.freeze(table.filter((s) => s.group === 'video'));
    const audioSettings = Object.freeze(table.filter((s) => s.group === 'audio'));
    const byName = new Map(settings.map((s) => [s.name, s]));
    const audioByName = new Map(audioSettings.map((s) => [s.name, s]));
    const quality = audioByName.get('quality');
    const audioQualities = Object.freeze({ values: quality.values, default: quality.default });
    // Every buffer the module's memory has had: a view of an old one is from before it grew.
    const moduleBuffers = new WeakSet();
    const heap = () => {
        moduleBuffers.add(m.HEAPU8.buffer);
        return m.HEAPU8;
    };
    const inModule = (view) => view && moduleBuffers.has(view.buffer);
    // The module's buffers handed out by inputPlanes() and outputPlanes(), live
    // until their object moves or frees them: { p, size, live }.
    const liveRegions = new Set();
    // The views of them handed out, each with its buffer and its bytes'
    // place, known even after the memory grew and detached the view.
    const memoryViews = new WeakMap();
    function viewPlanes(region, width, height) {
        const cw = (width + 1) >> 1, ch = (height + 1) >> 1, mem = heap(), p = region.p;
        const planes = {
            width, height, y: mem.subarray(p, p + width * height),
            u: mem.subarray(p + width * height, p + width * height + cw * ch),
            v: mem.subarray(p + width * height + cw * ch, p + width * height + 2 * cw * ch),
        };
        for (const plane of [planes.y, planes.u, planes.v])
            memoryViews.set(plane, { region, offset: plane.byteOffset, length: plane.length });
        return planes;
    }
    // A view of the module's memory that may not be read: detached by the
    // memory's growth, or of a buffer since replaced or freed. What is wrong, or null.
    function unusableView(plane, span) {
        if (!inModule(plane)) return null;
        const known = memoryViews.get(plane);
        if (known && !known.region.live) return 'a view of a buffer the module has since replaced or freed';
        if (plane.buffer !== heap().buffer) return "a view of the module's memory from before it grew";
        const at = plane.byteOffset, end = at + span;
        for (const r of liveRegions) if (at >= r.p && end <= r.p + r.size) return null;
        return "a view of the module's memory outside the buffers it handed out";
    }
    // The region of a buffer now at p of size bytes: the same one while the
    // buffer stays where it was and alive, else a new one, the old one dead.
    function regionAt(region, p, size) {
        if (p === region.p && region.live) {
            region.size = size;
            return region;
        }
        release(region);
        const fresh = { p, size, live: true };
        liveRegions.add(fresh);
        return fresh;
    }
    function release(region) {
        region.live = false;
        liveRegions.delete(region);
    }

    // A message the module wrote, whole even where it holds a NUL.
    function moduleText(p, n) {
        return utf8.decode(heap().slice(p, p + n));
    }
    const moduleError = () => new Error(moduleText(m._qzw_error(), m._qzw_error_length()));

    // Calls f with text in the module's memory as UTF-8 and its length in bytes.
    function withBytes(text, f) {
        const n = m.lengthBytesUTF8(text);
        const p = m._malloc(n + 1);
        if (!p) throw new Error('out of memory');
        try {
            m.stringToUTF8(text, p, n + 1);
            return f(p, n);
        } finally {
            m._free(p);
        }
    }

    // The table's message for a value refused before it reaches the module.
    const badValue = (s, given) => new Error(`${s.name}: bad value '${given}': must be ${s.expectation}`);

    // A setting's value as the module takes it: a number as a number (its
    // range checked without a wrap), anything else as the hosts' text.
    function settingArgs(s, value) {
        let text;
        if (typeof value === 'number' && (s.kind === 'int' || s.kind === 'number'))
            return { text: String(value), isNumber: 1, number: value };
        if (s.kind === 'flags' && Array.isArray(value)) text = value.map(String).join(',');
        else if (s.kind === 'rect' && (value === null || value === undefined)) text = '';
        else if (s.kind === 'rect' && Array.isArray(value)) text = value.map(String).join(',');
        else if (s.kind === 'rect' && typeof value === 'object')
            text = [value.left, value.top, value.right, value.bottom].map(String).join(',');
        else text = String(value);
        // UTF-8 has no spelling for it: refused, never changed into another character.
        if (loneSurrogate.test(text)) throw badValue(s, text);
        return { text, isNumber: 0, number: 0 };
    }

    function withName(name, f) {
        const n = m.lengthBytesUTF8(name) + 1;
        const p = m._malloc(n);
        if (!p) throw new Error('out of memory');
        try {
            m.stringToUTF8(name, p, n);
            return f(p);
        } finally {
            m._free(p);
        }
    }

    function checkAudio(s, value) {
        const { text, isNumber, number } = settingArgs(s, value);
        const v = withName(s.name, (pn) => withBytes(text, (pv, n) => m._qzw_audio_check(pn, pv, n, isNumber, number)));
        if (v < 0) throw moduleError();
        return v;
    }

    class VideoProcess {
        #h;
        #values = {};
        // The planes object outputPlanes() last gave: process() writes it in place.
        #outputPlanes = null;
        // Where the input and output buffers are in the module's memory.
        #inRegion = { p: 0, size: 0, live: false };
        #outRegion = { p: 0, size: 0, live: false };
        #inWidth = 0;
        #inHeight = 0;
        // Counts the calls that write or move the input buffer: a VideoFrame
        // copied into it while another call ran is copied again.
        #inputWrites = 0;
        // Receives the host's warnings (a crop larger than the frame, a
        // watermark rectangle too small to draw); null: the console.
        onwarning = null;

        constructor(initial = {}) {
            this.#h = m._qzw_video_new();
            if (!this.#h) throw moduleError();
            for (const s of settings) this.#values[s.name] = this.#read(s.name);
            try {
                this.set(initial);
            } catch (e) {
                this.delete();
                throw e;
            }
        }

        #live() {
            if (!this.#h) throw new Error('this VideoProcess was deleted');
            return this.#h;
        }

        #fail() {
            return new Error(moduleText(m._qzw_video_error(this.#h), m._qzw_video_error_length(this.#h)));
        }

        #read(name) {
            return withName(name, (pn) => JSON.parse(m.UTF8ToString(m._qzw_video_get(this.#h, pn))));
        }

        #warn() {
            const lines = JSON.parse(m.UTF8ToString(m._qzw_video_warnings(this.#h)));
            for (const line of lines) {
                if (typeof this.onwarning === 'function') this.onwarning(line);
                else console.warn(`qzdataprocess: ${line}`);
            }
        }

        // Stores changes; the caller has taken a checkpoint and rolls back on a throw.
        #apply(changes) {
            const h = this.#h;
            if (changes === null || typeof changes !== 'object') throw new Error('settings must be an object');
            const names = [];
            for (const [name, value] of Object.entries(changes)) {
                const s = byName.get(name);
                if (!s) throw new Error(`unknown setting '${name}'`);
                const { text, isNumber, number } = settingArgs(s, value);
                const ok = withName(name, (pn) => withBytes(text, (pv, n) => m._qzw_video_set(h, pn, pv, n, isNumber, number)));
                if (!ok) throw this.#fail();
                names.push(name);
            }
            return names;
        }

        // Takes the checkpoint, runs f, rolls back everything f changed when it throws.
        #atomically(f) {
            const h = this.#live();
            m._qzw_video_checkpoint(h);
            try {
                f();
            } catch (e) {
                m._qzw_video_rollback(h);
                throw e;
            }
            for (const s of settings) this.#values[s.name] = this.#read(s.name);
        }

        // Changes the given settings from the next frame on; all or none.
        set(changes) {
            this.#atomically(() => this.#apply(changes));
            return this;
        }

        get settings() {
            return Object.fromEntries(Object.entries(this.#values).map(([k, v]) => [k, Array.isArray(v) ? [...v] : v]));
        }

        // The watermark: an ImageBitmap, ImageData, canvas, or { width, height,
        // data } of RGBA bytes; null removes it. place: settings set with it
        // (watermarkPosition, watermarkRect, watermarkOpacity, ...): the image
        // and place are taken together or not at all.
        // A VideoFrame in RGBA or BGRA (ImageDecoder's, whose alpha is
        // straight, unlike a canvas's round trip): a promise.
        setWatermark(image, place = {}) {
            const h = this.#live();
            if (isVideoFrame(image)) return this.#watermarkFrame(image, place);
            if (image === null || image === undefined) {
                this.#atomically(() => {
                    this.#apply(place);
                    m._qzw_video_watermark(h, 0, 0, 0);
                });
                return this;
            }
            let { width, height, data } = image;
            if (!data) {
                if (typeof OffscreenCanvas !== 'function') throw new Error('a watermark needs RGBA pixels here');
                const canvas = new OffscreenCanvas(width, height);
                const ctx = canvas.getContext('2d');
                ctx.drawImage(image, 0, 0);
                data = ctx.getImageData(0, 0, width, height).data;
            }
            if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1 ||
                !data || !(data.length >= width * height * 4))
                throw new Error('a watermark needs width x height x 4 bytes of RGBA');
            if (width * height > 2 ** 26) throw new Error('a watermark must be between 1x1 and 67108864 pixels');
            const n = width * height * 4;
            this.#atomically(() => {
                this.#apply(place);
                const p = m._malloc(n);
                if (!p) throw new Error('out of memory');
                try {
                    heap().set(data.subarray ? data.subarray(0, n) : Array.prototype.slice.call(data, 0, n), p);
                    if (!m._qzw_video_watermark(h, width, height, p)) throw this.#fail();
                } finally {
                    m._free(p);
                }
            });
            return this;
        }

        // The frame's visible rectangle at its coded pixels.
        async #watermarkFrame(frame, place) {
            const rect = frame.visibleRect;
            if (!rect) throw new Error('the watermark VideoFrame is closed');
            const { width, height } = rect;
            const data = new Uint8Array(width * height * 4);
            const layout = [{ offset: 0, stride: width * 4 }];
            const copyRect = { x: rect.x, y: rect.y, width, height };
            if (frame.format === 'RGBA' || frame.format === 'RGBX') {
                await frame.copyTo(data, { rect: copyRect, layout });
            } else if (frame.format === 'BGRA' || frame.format === 'BGRX') {
                await frame.copyTo(data, { rect: copyRect, layout });
                for (let i = 0; i < data.length; i += 4) [data[i], data[i + 2]] = [data[i + 2], data[i]];
            } else {
                throw new Error(`unsupported watermark frame format ${frame.format} (RGBA or BGRA)`);
            }
            if (frame.format.endsWith('X')) for (let i = 3; i < data.length; i += 4) data[i] = 255;
            return this.setWatermark({ width, height, data }, place);
        }

        // The object's input buffer for a width x height frame, as planes
        // { width, height, y, u, v } of views of the module's memory: a page
        // fills them (VideoFrame.copyTo, set) and hands them to process(),
        // which reads them in place. It also readies the output buffer, so
        // outputPlanes() after it allocates nothing. The views hold until
        // the module's memory grows (any call that allocates, of any
        // object); process() refuses a view from before that with an Error.
        inputPlanes(width, height) {
            this.#live();
            ++this.#inputWrites;
            this.#input(width, height);
            if (!m._qzw_video_ready(this.#h)) throw this.#fail();
            this.#warn();
            return viewPlanes(this.#inRegion, width, height);
        }

        // The object's output buffer for the input size last given, as planes
        // of views of the module's memory. Given as options.into, process()
        // writes the result there without a copy, putting new views into the
        // same object where the memory grew or the buffer moved meanwhile.
        outputPlanes() {
            const h = this.#live();
            if (!m._qzw_video_ready(h)) throw this.#fail();
            this.#warn();
            this.#outputPlanes = viewPlanes(this.#output(), m._qzw_video_output_width(h), m._qzw_video_output_height(h));
            return this.#outputPlanes;
        }

        // A VideoFrame (I420, I420A or NV12): a promise of the output planes;
        // its visible rectangle is read at its coded pixels, and its display
        // size gives the pixel aspect the source and fill aspects keep.
        // Planes { width, height, y, u, v [, yStride, uStride, vStride,
        // displayWidth, displayHeight, colorimetry] }: the output planes, which
        // name their colorimetry ('bt601', 'bt709-full', ...) for toImageData.
        // options.into: an earlier result of the same size to write over
        // instead of new arrays (no allocation per frame), or outputPlanes()
        // to have it written in place; it is returned. options.view: true
        // gives the result as views of the object's output buffer in the
        // module's memory, without a copy: valid until the next call on this
        // object, and detached (length 0) by any call that grows the memory.
        process(frame, options = {}) {
            this.#live();
            const into = options?.into ?? null;
            const view = options?.view ?? false;
            if (view !== true && view !== false) throw new Error('options.view must be true or false');
            if (view && into !== null) throw new Error('options.view and options.into exclude each other');
            this.#checkInto(into, isVideoFrame(frame) ? null : frame);
            if (isVideoFrame(frame)) return this.#processFrame(frame, into, view);
            if (frame === null || typeof frame !== 'object') throw new Error('process() takes a VideoFrame or planes');
            const { width, height, y, u, v } = frame;
            if (!Number.isInteger(width) || !Number.isInteger(height))
                throw new Error('planes need whole-number width and height');
            // A display size, as a VideoFrame's, gives the pixels' aspect; square without one.
            const dw = frame.displayWidth ?? width, dh = frame.displayHeight ?? height;
            const shown = (n) => Number.isInteger(n) && n >= 1 && n <= 2 ** 31 - 1;
            if ((frame.displayWidth ?? frame.displayHeight) !== undefined && !(shown(dw) && shown(dh)))
                throw new Error(`a display size must be whole numbers from 1 to 2147483647, not ${dw}x${dh}`);
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            const ys = frame.yStride ?? width, us = frame.uStride ?? cw, vs = frame.vStride ?? cw;
            const sources = [];
            for (const [name, plane, stride, w, rows] of [['y', y, ys, width, height], ['u', u, us, cw, ch],
                                                          ['v', v, vs, cw, ch]]) {
                if (!(plane instanceof Uint8Array)) throw new Error(`plane ${name} must be a Uint8Array`);
                if (!Number.isInteger(stride) || stride < w)
                    throw new Error(`${name}Stride ${stride} is below the plane's width ${w}`);
                const span = rows > 0 ? (rows - 1) * stride + w : 0;
                const unusable = unusableView(plane, Math.min(span, plane.length));
                if (unusable) throw new Error(`plane ${name} is ${unusable}; take new views with inputPlanes()`);
                if (plane.length < span)
                    throw new Error(`plane ${name} holds ${plane.length} bytes, ${rows} rows of ${w} at stride ${stride} need ${span}`);
                sources.push({ plane, stride, w, rows });
            }
            // Views of the module's memory are read again by their place after
            // the input buffer is sized (which may grow the memory); those of
            // this object's own input buffer, which it may move, are copied out
            // first unless they are that buffer itself at its size.
            const own = this.#inRegion;
            const sameSize = width === this.#inWidth && height === this.#inHeight;
            const starts = sameSize && own.live ? [own.p, own.p + width * height, own.p + width * height + cw * ch] : [];
            sources.forEach((src, i) => {
                if (!inModule(src.plane)) return;
                const at = src.plane.byteOffset;
                if (starts[i] === at && src.stride === src.w) src.inPlace = true;
                else if (own.live && at < own.p + own.size && at + src.plane.length > own.p) src.plane = src.plane.slice();
                else [src.offset, src.length] = [at, src.plane.length];
            });
            ++this.#inputWrites;
            const p = this.#input(width, height);
            const mem = heap();
            const targets = [p, p + width * height, p + width * height + cw * ch];
            sources.forEach(({ plane, stride, w, rows, inPlace, offset, length }, i) => {
                if (inPlace && targets[i] === plane.byteOffset && plane.buffer === mem.buffer) return;
                if (offset !== undefined) plane = mem.subarray(offset, offset + length);
                if (stride === w) mem.set(plane.subarray(0, w * rows), targets[i]);
                else for (let r = 0; r < rows; ++r) mem.set(plane.subarray(r * stride, r * stride + w), targets[i] + r * w);
            });
            m._qzw_video_pixel_aspect(this.#h, dw, dh, width, height);
            m._qzw_video_stream_direction(this.#h, 0);
            // Planes that say their colorimetry (another process's output) are taken in it.
            m._qzw_video_stream_colorimetry(this.#h, colorimetryCode(frame.colorimetry));
            return this.#run(into, view);
        }

        // options.into: this object's outputPlanes(), or planes of the page's
        // own memory that overlap neither the input nor one another.
        #checkInto(into, input) {
            if (into === null) return;
            if (typeof into !== 'object') throw new Error('options.into must be planes of the output size');
            const own = this.#ownOutput(into);
            const names = ['y', 'u', 'v'];
            for (const name of names) {
                const plane = into[name];
                if (!(plane instanceof Uint8Array)) continue;
                if (!own && inModule(plane))
                    throw new Error(`options.into's plane ${name} is a view of the module's memory other than this object's outputPlanes(): the output would overwrite the module's buffers`);
                if (input && typeof input === 'object')
                    for (const other of names)
                        if (input[other] instanceof Uint8Array && overlaps(plane, input[other]))
                            throw new Error(`options.into's plane ${name} overlaps the input's plane ${other}: the output would overwrite the input`);
            }
            for (let i = 0; i < 3; ++i)
                for (let k = i + 1; k < 3; ++k)
                    if (into[names[i]] instanceof Uint8Array && into[names[k]] instanceof Uint8Array &&
                        overlaps(into[names[i]], into[names[k]]))
                        throw new Error(`options.into's planes ${names[i]} and ${names[k]} overlap`);
        }

        #ownOutput(planes) {
            return planes === this.#outputPlanes && memoryViews.has(planes.y) && memoryViews.has(planes.u) &&
                   memoryViews.has(planes.v);
        }

        async #processFrame(frame, into, view) {
            const rect = frame.visibleRect;
            if (!rect) throw new Error('the VideoFrame is closed');
            const { width, height } = rect;
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            const size = width * height + 2 * cw * ch;
            const copyRect = { x: rect.x, y: rect.y, width, height };
            const layout = [{ offset: 0, stride: width }, { offset: width * height, stride: cw },
                            { offset: width * height + cw * ch, stride: cw }];
            const shape = frameShape(frame, width, height);
            if (frame.format === 'I420') {
                // Straight into the input buffer: a fresh array of the frame's
                // size would cost more than the copy (its pages mapped and
                // zeroed). The clone keeps the pixels for a second copy should
                // another call move or write the buffer, or grow the memory,
                // while the copy is under way.
                this.#live();
                const writes = ++this.#inputWrites;
                const p = this.#input(width, height), mem = heap();
                const region = this.#inRegion, keep = frame.clone();
                try {
                    await keep.copyTo(mem.subarray(p, p + size), { rect: copyRect, layout });
                    this.#live();
                    if (writes !== this.#inputWrites || heap().buffer !== mem.buffer || this.#inRegion !== region ||
                        !region.live || region.p !== p) {
                        const buf = new Uint8Array(size);
                        await keep.copyTo(buf, { rect: copyRect, layout });
                        this.#live();
                        ++this.#inputWrites;
                        heap().set(buf, this.#input(width, height));
                    }
                } finally {
                    keep.close();
                }
                return this.#runFrame(shape, width, height, into, view);
            }
            // Copied into memory of its own: the module's buffers may move or go
            // while the copy is under way.
            const buf = new Uint8Array(size);
            if (frame.format === 'I420A') {
                const alpha = new Uint8Array(size + width * height);
                await frame.copyTo(alpha, { rect: copyRect, layout: [...layout, { offset: size, stride: width }] });
                buf.set(alpha.subarray(0, size));
            } else if (frame.format === 'NV12') {
                const nv = new Uint8Array(width * height + 2 * cw * ch);
                await frame.copyTo(nv, { rect: copyRect, layout: [{ offset: 0, stride: width }, { offset: width * height, stride: 2 * cw }] });
                buf.set(nv.subarray(0, width * height));
                const uv = width * height;
                for (let i = 0; i < cw * ch; ++i) {
                    buf[uv + i] = nv[uv + 2 * i];
                    buf[uv + cw * ch + i] = nv[uv + 2 * i + 1];
                }
            } else {
                throw new Error(`unsupported VideoFrame format ${frame.format} (I420, I420A or NV12)`);
            }
            this.#live();
            ++this.#inputWrites;
            heap().set(buf, this.#input(width, height));
            return this.#runFrame(shape, width, height, into, view);
        }

        // The frame's input buffer filled: its display size, turn and colours, then the run.
        #runFrame(shape, width, height, into, view) {
            const h = this.#h;
            m._qzw_video_pixel_aspect(h, shape.displayWidth, shape.displayHeight, width, height);
            m._qzw_video_stream_direction(h, shape.direction);
            m._qzw_video_stream_colorimetry(h, shape.colorimetry);
            return this.#run(into, view);
        }

        #input(width, height) {
            // Sizes beyond 32 bits would wrap on their way into the module.
            if (!Number.isInteger(width) || !Number.isInteger(height) || Math.abs(width) > 2 ** 31 - 1 ||
                Math.abs(height) > 2 ** 31 - 1)
                throw new Error(`a frame must be between 1x1 and 16384x16384, not ${width}x${height}`);
            const p = m._qzw_video_input(this.#h, width, height);
            if (!p) throw this.#fail();
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            this.#inRegion = regionAt(this.#inRegion, p, width * height + 2 * cw * ch);
            this.#inWidth = width;
            this.#inHeight = height;
            return p;
        }

        // The output buffer's region, a new one where the buffer moved.
        #output() {
            const h = this.#h, w = m._qzw_video_output_width(h), ht = m._qzw_video_output_height(h);
            const cw = (w + 1) >> 1, ch = (ht + 1) >> 1;
            this.#outRegion = regionAt(this.#outRegion, m._qzw_video_output(h), w * ht + 2 * cw * ch);
            return this.#outRegion;
        }

        #run(into, view = false) {
            const h = this.#h;
            const ok = m._qzw_video_process(h);
            this.#warn();
            if (!ok) throw this.#fail();
            const width = m._qzw_video_output_width(h), height = m._qzw_video_output_height(h);
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            const region = this.#output(), p = region.p, n = width * height + 2 * cw * ch;
            const colorimetry = colorimetryNames[m._qzw_video_colorimetry(h)];
            if (view) {
                const planes = viewPlanes(region, width, height);
                planes.colorimetry = colorimetry;
                return planes;
            }
            if (into && this.#ownOutput(into) && into.width === width && into.height === height) {
                // Written in place; new views where the memory grew or the buffer moved.
                if (into.y.buffer !== heap().buffer || memoryViews.get(into.y).region !== region) {
                    const fresh = viewPlanes(region, width, height);
                    into.y = fresh.y;
                    into.u = fresh.u;
                    into.v = fresh.v;
                }
                into.colorimetry = colorimetry;
                return into;
            }
            if (into) {
                if (into.width !== width || into.height !== height || !(into.y instanceof Uint8Array) ||
                    into.y.length !== width * height || into.u?.length !== cw * ch || into.v?.length !== cw * ch ||
                    inModule(into.y) || inModule(into.u) || inModule(into.v))
                    throw new Error(`options.into must be planes of the output size ${width}x${height}`);
                const mem = heap();
                into.y.set(mem.subarray(p, p + width * height));
                into.u.set(mem.subarray(p + width * height, p + width * height + cw * ch));
                into.v.set(mem.subarray(p + width * height + cw * ch, p + n));
                into.colorimetry = colorimetry;
                return into;
            }
            // One copy out, the planes views of it: cheaper than three slices.
            const bytes = new Uint8Array(n);
            bytes.set(heap().subarray(p, p + n));
            const y = bytes.subarray(0, width * height);
            const u = bytes.subarray(width * height, width * height + cw * ch);
            const v = bytes.subarray(width * height + cw * ch, n);
            return { width, height, y, u, v, colorimetry };
        }

        // The library's snapshot file of the last frame given (at its size,
        // adjustments, filters and flips applied): 'bmp'. JPEG is not in this build.
        snapshot(type = 'bmp') {
            const h = this.#live();
            const kind = String(type).toLowerCase();
            const code = kind === 'bmp' ? 0 : kind === 'jpeg' || kind === 'jpg' ? 1 : -1;
            if (code < 0) throw new Error(`unknown snapshot type '${type}' (use bmp or jpeg)`);
            const n = m._qzw_video_snapshot(h, code);
            this.#warn();
            if (!n) throw this.#fail();
            const p = m._qzw_video_snapshot_data(h);
            return heap().slice(p, p + n);
        }

        delete() {
            if (this.#h) m._qzw_video_delete(this.#h);
            this.#h = 0;
            release(this.#inRegion);
            release(this.#outRegion);
        }

        [Symbol.dispose ?? Symbol.for('Symbol.dispose')]() {
            this.delete();
        }
    }

    class AudioProcess {
        #h;
        #channels;
        #volume;
        #ended = false;
        #quality;

        // inputRate is needed; inputChannels are 2 unless given, the output
        // keeps the input's rate and channels unless given.
        constructor(options = {}) {
            if (options === null || typeof options !== 'object') throw new Error('options must be an object');
            for (const name of Object.keys(options))
                if (!audioByName.has(name)) throw new Error(`unknown setting '${name}'`);
            const given = (name, fallback) => (options[name] === undefined ? fallback : options[name]);
            const inputRate = checkAudio(audioByName.get('inputRate'), options.inputRate);
            const inputChannels = checkAudio(audioByName.get('inputChannels'), given('inputChannels', 2));
            const outputRate = checkAudio(audioByName.get('outputRate'), given('outputRate', inputRate));
            const outputChannels = checkAudio(audioByName.get('outputChannels'), given('outputChannels', inputChannels));
            const volume = checkAudio(audioByName.get('volume'), given('volume', audioByName.get('volume').default));
            const q = checkAudio(quality, given('quality', quality.default));
            this.#h = m._qzw_audio_new(inputRate, inputChannels, outputRate, outputChannels, q, volume);
            if (!this.#h) throw moduleError();
            this.#volume = volume;
            this.#channels = inputChannels;
            this.#quality = quality.values.find((v) => v.value === q).nick;
        }

        #live() {
            if (!this.#h) throw new Error('this AudioProcess was deleted');
            return this.#h;
        }

        get quality() {
            return this.#quality;
        }

        get volume() {
            return this.#volume;
        }

        set volume(v) {
            const h = this.#live();
            const volume = checkAudio(audioByName.get('volume'), v);
            if (!m._qzw_audio_volume(h, volume)) throw badValue(audioByName.get('volume'), String(v));
            this.#volume = volume;
        }

        // The largest block one push hands the converter; a longer push goes
        // in blocks of this many samples, as the GStreamer element's buffers do.
        get maxBlock() {
            return m._qzw_audio_max_block(this.#live());
        }

        // Interleaved 16-bit samples in (whole frames); converted samples out.
        push(samples) {
            const h = this.#live();
            if (this.#ended) throw new Error('flush() ended this stream; start another with a new AudioProcess');
            if (!(samples instanceof Int16Array)) throw new Error('push() takes an Int16Array');
            if (samples.length % this.#channels !== 0)
                throw new Error(`${samples.length} samples are not whole frames of ${this.#channels} channels`);
            // Nothing to hand over: an empty block would end the stream.
            if (samples.length === 0) return new Int16Array(0);
            const p = m._qzw_audio_input(h, samples.length);
            if (!p) throw moduleError();
            new Int16Array(heap().buffer, p, samples.length).set(samples);
            return this.#take(samples.length);
        }

        // Ends the stream: what the converter still holds (the high-quality
        // filter's tail). Pushes after it are refused.
        flush() {
            this.#live();
            if (this.#ended) return new Int16Array(0);
            this.#ended = true;
            return this.#take(0);
        }

        #take(count) {
            const h = this.#h;
            const n = m._qzw_audio_push(h, count);
            if (n < 0) throw moduleError();
            const p = m._qzw_audio_output(h);
            return new Int16Array(heap().buffer.slice(p, p + 2 * n));
        }

        delete() {
            if (this.#h) m._qzw_audio_delete(this.#h);
            this.#h = 0;
        }

        [Symbol.dispose ?? Symbol.for('Symbol.dispose')]() {
            this.delete();
        }
    }

    return Object.freeze({ VideoProcess, AudioProcess, settings, audioSettings, audioQualities, toVideoFrame, toImageData });
}

export { toVideoFrame, toImageData };
