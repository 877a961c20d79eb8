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
    return new VideoFrame(data, {
        format: 'I420', codedWidth: width, codedHeight: height, timestamp: init.timestamp ?? 0,
        ...(init.duration !== undefined ? { duration: init.duration } : {}),
    });
}

// RGBA pixels of the planes for display (BT.601 studio range, each chroma
// sample over its 2x2 luma block).
function toImageData(planes) {
    const { width, height, y, u, v } = planes;
    const cw = (width + 1) >> 1;
    const rgba = new Uint8ClampedArray(width * height * 4);
    for (let row = 0; row < height; ++row) {
        const c = (row >> 1) * cw;
        for (let x = 0; x < width; ++x) {
            const yy = 298 * (y[row * width + x] - 16);
            const cb = u[c + (x >> 1)] - 128, cr = v[c + (x >> 1)] - 128;
            const o = (row * width + x) * 4;
            rgba[o] = (yy + 409 * cr + 128) >> 8;
            rgba[o + 1] = (yy - 100 * cb - 208 * cr + 128) >> 8;
            rgba[o + 2] = (yy + 516 * cb + 128) >> 8;
            rgba[o + 3] = 255;
        }
    }
    return typeof ImageData === 'function' ? new ImageData(rgba, width, height) : { width, height, data: rgba };
}

export default async function QZDataProcess(options = {}) {
    const wasmBinary = options.wasmBinary ?? (await loadBytes());
    const m = await createModule({ wasmBinary, print() {}, printErr() {} });
    const settings = Object.freeze(JSON.parse(m.UTF8ToString(m._qzw_settings())).map(Object.freeze));
    const byName = new Map(settings.map((s) => [s.name, s]));
    const heap = () => m.HEAPU8;
    const audioQualities = Object.freeze(JSON.parse(m.UTF8ToString(m._qzw_audio_qualities())));
    // The views of the module's memory handed out by inputPlanes() and
    // outputPlanes(), each with the buffer it shows (region: { p, live },
    // dead once that buffer moved or its object was deleted) and its bytes'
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
    // A view handed out that may no longer be used: detached by the memory's
    // growth (the page's writes since may be lost), or of a buffer since
    // replaced. What is wrong, or null.
    function unusableView(plane) {
        const r = memoryViews.get(plane);
        if (!r) return null;
        if (!r.region.live) return 'a view of a buffer the module has since replaced or freed';
        if (plane.buffer !== heap().buffer) return "a view of the module's memory from before it grew";
        return null;
    }
    // The region of a buffer now at p: the same one while the buffer stays
    // where it was and alive, else a new one, the old one dead.
    function regionAt(region, p) {
        if (p === region.p && region.live) return region;
        region.live = false;
        return { p, live: true };
    }

    // Calls f with value as a NUL-terminated UTF-8 string in the module's memory.
    function withString(text, f) {
        const n = m.lengthBytesUTF8(text) + 1;
        const p = m._malloc(n);
        if (!p) throw new Error('out of memory');
        try {
            m.stringToUTF8(text, p, n);
            return f(p);
        } finally {
            m._free(p);
        }
    }

    // A setting's value as the library's hosts write it.
    function settingText(s, value) {
        switch (s.kind) {
            case 'flags':
                return Array.isArray(value) ? value.join(',') : String(value);
            case 'rect':
                if (value === null || value === undefined || value === '') return '';
                if (Array.isArray(value)) return value.join(',');
                if (typeof value === 'object') return [value.left, value.top, value.right, value.bottom].join(',');
                return String(value);
            case 'bool':
                return typeof value === 'boolean' ? String(value) : `${value}`;
            default:
                return String(value);
        }
    }

    function settingValue(s, text) {
        if (s.kind === 'int') return Number(text);
        if (s.kind === 'bool') return text === 'true';
        if (s.kind === 'flags') return text === '' ? [] : text.split(',');
        return text;
    }

    class VideoProcess {
        #h;
        #values = {};
        #scratch = null;
        #into = null;
        // The planes object outputPlanes() last gave: process() writes it in place.
        #outputPlanes = null;
        // Where the input and output buffers are in the module's memory.
        #inRegion = { p: 0, live: false };
        #outRegion = { p: 0, live: false };

        constructor(initial = {}) {
            this.#h = m._qzw_video_new();
            if (!this.#h) throw new Error(m.UTF8ToString(m._qzw_error()));
            for (const s of settings) this.#values[s.name] = Array.isArray(s.default) ? [...s.default] : s.default;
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
            return new Error(m.UTF8ToString(m._qzw_video_error(this.#h)));
        }

        // Changes the given settings from the next frame on; all or none.
        set(changes) {
            const h = this.#live();
            if (changes === null || typeof changes !== 'object') throw new Error('settings must be an object');
            m._qzw_video_checkpoint(h);
            const next = { ...this.#values };
            for (const [name, value] of Object.entries(changes)) {
                const s = byName.get(name);
                const text = s ? settingText(s, value) : String(value);
                const ok = withString(name, (pn) => withString(text, (pv) => m._qzw_video_set(h, pn, pv)));
                if (!ok) {
                    m._qzw_video_rollback(h);
                    throw this.#fail();
                }
                next[name] = settingValue(s, text);
            }
            this.#values = next;
            return this;
        }

        get settings() {
            return { ...this.#values };
        }

        // The watermark: an ImageBitmap, ImageData, canvas, or { width, height,
        // data } of RGBA bytes; null removes it. place: { watermarkPosition,
        // watermarkRect, watermarkOpacity } set with it.
        // A VideoFrame in RGBA or BGRA (ImageDecoder's, whose alpha is
        // straight, unlike a canvas's round trip): a promise.
        setWatermark(image, place = {}) {
            const h = this.#live();
            if (isVideoFrame(image)) return this.#watermarkFrame(image, place);
            if (image === null || image === undefined) {
                m._qzw_video_watermark(h, 0, 0, 0);
                return this.set(place);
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
                !data || data.length < width * height * 4)
                throw new Error('a watermark needs width x height x 4 bytes of RGBA');
            const n = width * height * 4;
            const p = m._malloc(n);
            if (!p) throw new Error('out of memory');
            try {
                heap().set(data.subarray ? data.subarray(0, n) : data.slice(0, n), p);
                if (!m._qzw_video_watermark(h, width, height, p)) throw this.#fail();
            } finally {
                m._free(p);
            }
            return this.set(place);
        }

        async #watermarkFrame(frame, place) {
            const width = frame.displayWidth, height = frame.displayHeight;
            const data = new Uint8Array(width * height * 4);
            const rect = { x: frame.visibleRect.x, y: frame.visibleRect.y, width, height };
            const layout = [{ offset: 0, stride: width * 4 }];
            if (frame.format === 'RGBA' || frame.format === 'RGBX') {
                await frame.copyTo(data, { rect, layout });
            } else if (frame.format === 'BGRA' || frame.format === 'BGRX') {
                await frame.copyTo(data, { rect, layout });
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
            this.#input(width, height);
            if (!m._qzw_video_ready(this.#h)) throw this.#fail();
            return viewPlanes(this.#inRegion, width, height);
        }

        // The object's output buffer for the input size last given, as planes
        // of views of the module's memory. Given as options.into, process()
        // writes the result there without a copy, putting new views into the
        // same object where the memory grew or the buffer moved meanwhile.
        outputPlanes() {
            const h = this.#live();
            if (!m._qzw_video_ready(h)) throw this.#fail();
            this.#outputPlanes = viewPlanes(this.#output(), m._qzw_video_output_width(h), m._qzw_video_output_height(h));
            return this.#outputPlanes;
        }

        // A VideoFrame (I420 or NV12): a promise of the output planes. Planes
        // { width, height, y, u, v [, yStride, uStride, vStride] }: the output planes.
        // options.into: an earlier result of the same size to write over
        // instead of new arrays (no allocation per frame), or outputPlanes()
        // to have it written in place; it is returned.
        process(frame, options = {}) {
            const into = options.into ?? null;
            if (into !== null && typeof into === 'object' && !this.#ownOutput(into))
                for (const name of ['y', 'u', 'v'])
                    if (memoryViews.has(into[name]))
                        throw new Error(`options.into's plane ${name} is a view of the module's memory other than this object's outputPlanes()`);
            this.#into = into;
            if (isVideoFrame(frame)) return this.#processFrame(frame);
            this.#live();
            if (frame === null || typeof frame !== 'object') throw new Error('process() takes a VideoFrame or planes');
            const { width, height, y, u, v } = frame;
            if (!Number.isInteger(width) || !Number.isInteger(height))
                throw new Error('planes need whole-number width and height');
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            const ys = frame.yStride ?? width, us = frame.uStride ?? cw, vs = frame.vStride ?? cw;
            for (const [name, plane, stride, w, rows] of [['y', y, ys, width, height], ['u', u, us, cw, ch],
                                                          ['v', v, vs, cw, ch]]) {
                const unusable = unusableView(plane);
                if (unusable) throw new Error(`plane ${name} is ${unusable}; take new views with inputPlanes()`);
                if (!(plane instanceof Uint8Array)) throw new Error(`plane ${name} must be a Uint8Array`);
                if (!Number.isInteger(stride) || stride < w)
                    throw new Error(`${name}Stride ${stride} is below the plane's width ${w}`);
                if (rows > 0 && plane.length < (rows - 1) * stride + w)
                    throw new Error(`plane ${name} holds ${plane.length} bytes, ${rows} rows of ${w} at stride ${stride} need ${(rows - 1) * stride + w}`);
            }
            const p = this.#input(width, height);
            // Views of the module's memory, checked above, are taken again
            // where the input buffer's allocation grew the memory just now
            // (their bytes are where they were; the input buffer does not move
            // for views of itself, which are at least its size).
            const mem = heap();
            const put = (plane, stride, w, rows, at) => {
                const r = memoryViews.get(plane);
                if (r) {
                    if (stride === w && r.offset === at) return;  // in place
                    plane = mem.subarray(r.offset, r.offset + r.length);
                }
                if (stride === w) mem.set(plane.subarray(0, w * rows), at);
                else for (let r = 0; r < rows; ++r) mem.set(plane.subarray(r * stride, r * stride + w), at + r * w);
            };
            put(y, ys, width, height, p);
            put(u, us, cw, ch, p + width * height);
            put(v, vs, cw, ch, p + width * height + cw * ch);
            return this.#run();
        }

        #ownOutput(planes) {
            return planes === this.#outputPlanes && memoryViews.has(planes.y) && memoryViews.has(planes.u) &&
                   memoryViews.has(planes.v);
        }

        async #processFrame(frame) {
            this.#live();
            const width = frame.displayWidth, height = frame.displayHeight;
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            const size = width * height + 2 * cw * ch;
            if (!this.#scratch || this.#scratch.length < size) this.#scratch = new Uint8Array(size);
            const buf = this.#scratch;
            const rect = { x: frame.visibleRect.x, y: frame.visibleRect.y, width, height };
            if (frame.format === 'I420') {
                const layout = [{ offset: 0, stride: width }, { offset: width * height, stride: cw },
                                { offset: width * height + cw * ch, stride: cw }];
                // Straight into the module's buffer; where the memory grew meanwhile
                // (another object's call), the view is stale and the copy goes round.
                const p = this.#input(width, height);
                try {
                    await frame.copyTo(heap().subarray(p, p + size), { rect, layout });
                    if (m._qzw_video_input(this.#h, width, height) === p) return this.#run();
                } catch (e) {
                    if (!(e instanceof TypeError)) throw e;
                }
                await frame.copyTo(buf, { rect, layout });
            } else if (frame.format === 'NV12') {
                const nv = new Uint8Array(width * height + 2 * cw * ch);
                await frame.copyTo(nv, { rect, layout: [{ offset: 0, stride: width }, { offset: width * height, stride: 2 * cw }] });
                buf.set(nv.subarray(0, width * height));
                const uv = width * height;
                for (let i = 0; i < cw * ch; ++i) {
                    buf[uv + i] = nv[uv + 2 * i];
                    buf[uv + cw * ch + i] = nv[uv + 2 * i + 1];
                }
            } else {
                throw new Error(`unsupported VideoFrame format ${frame.format} (I420 or NV12)`);
            }
            const p = this.#input(width, height);
            heap().set(buf.subarray(0, size), p);
            return this.#run();
        }

        #input(width, height) {
            const p = m._qzw_video_input(this.#h, width, height);
            if (!p) throw this.#fail();
            this.#inRegion = regionAt(this.#inRegion, p);
            return p;
        }

        // The output buffer's region, a new one where the buffer moved.
        #output() {
            this.#outRegion = regionAt(this.#outRegion, m._qzw_video_output(this.#h));
            return this.#outRegion;
        }

        #run() {
            const h = this.#h;
            if (!m._qzw_video_process(h)) throw this.#fail();
            const width = m._qzw_video_output_width(h), height = m._qzw_video_output_height(h);
            const cw = (width + 1) >> 1, ch = (height + 1) >> 1;
            const region = this.#output(), p = region.p, n = width * height + 2 * cw * ch;
            const into = this.#into;
            this.#into = null;
            if (into && this.#ownOutput(into) && into.width === width && into.height === height) {
                // Written in place; new views where the memory grew or the buffer moved.
                if (into.y.buffer !== heap().buffer || memoryViews.get(into.y).region !== region) {
                    const fresh = viewPlanes(region, width, height);
                    into.y = fresh.y;
                    into.u = fresh.u;
                    into.v = fresh.v;
                }
                return into;
            }
            if (into) {
                if (into.width !== width || into.height !== height || !(into.y instanceof Uint8Array) ||
                    into.y.length !== width * height || into.u?.length !== cw * ch || into.v?.length !== cw * ch)
                    throw new Error(`options.into must be planes of the output size ${width}x${height}`);
                const mem = heap();
                into.y.set(mem.subarray(p, p + width * height));
                into.u.set(mem.subarray(p + width * height, p + width * height + cw * ch));
                into.v.set(mem.subarray(p + width * height + cw * ch, p + n));
                return into;
            }
            // One copy out, the planes views of it: cheaper than three slices.
            const bytes = new Uint8Array(n);
            bytes.set(heap().subarray(p, p + n));
            const y = bytes.subarray(0, width * height);
            const u = bytes.subarray(width * height, width * height + cw * ch);
            const v = bytes.subarray(width * height + cw * ch, n);
            return { width, height, y, u, v };
        }

        // The library's snapshot file of the last frame given (at its size,
        // adjustments, filters and flips applied): 'bmp'. JPEG is not in this build.
        snapshot(type = 'bmp') {
            const h = this.#live();
            const kind = String(type).toLowerCase();
            const code = kind === 'bmp' ? 0 : kind === 'jpeg' || kind === 'jpg' ? 1 : -1;
            if (code < 0) throw new Error(`unknown snapshot type '${type}' (use bmp or jpeg)`);
            const n = m._qzw_video_snapshot(h, code);
            if (!n) throw this.#fail();
            const p = m._qzw_video_snapshot_data(h);
            return heap().slice(p, p + n);
        }

        delete() {
            if (this.#h) m._qzw_video_delete(this.#h);
            this.#h = 0;
            this.#inRegion.live = false;
            this.#outRegion.live = false;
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

        constructor({ inputRate, inputChannels = 2, outputRate = inputRate, outputChannels = inputChannels,
                      volume = 100, quality = audioQualities.default } = {}) {
            for (const [name, v] of Object.entries({ inputRate, inputChannels, outputRate, outputChannels, volume }))
                if (!Number.isInteger(v)) throw new Error(`bad value '${v}' for ${name}: not a whole number`);
            this.#h = withString(String(quality), (q) => m._qzw_audio_new(inputRate, inputChannels, outputRate, outputChannels, q));
            if (!this.#h) throw new Error(m.UTF8ToString(m._qzw_error()));
            this.#channels = inputChannels;
            this.#quality = String(quality).toLowerCase();
            try {
                this.volume = volume;
            } catch (e) {
                this.delete();
                throw e;
            }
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
            if (!Number.isInteger(v)) throw new Error(`bad value '${v}' for volume: not a whole number`);
            if (!m._qzw_audio_volume(h, v)) throw new Error(m.UTF8ToString(m._qzw_error()));
            this.#volume = v;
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
            if (!p) throw new Error(m.UTF8ToString(m._qzw_error()));
            new Int16Array(m.HEAPU8.buffer, p, samples.length).set(samples);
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
            if (n < 0) throw new Error(m.UTF8ToString(m._qzw_error()));
            const p = m._qzw_audio_output(h);
            return new Int16Array(m.HEAPU8.buffer.slice(p, p + 2 * n));
        }

        delete() {
            if (this.#h) m._qzw_audio_delete(this.#h);
            this.#h = 0;
        }

        [Symbol.dispose ?? Symbol.for('Symbol.dispose')]() {
            this.delete();
        }
    }

    return Object.freeze({ VideoProcess, AudioProcess, settings, audioQualities, toVideoFrame, toImageData });
}

export { toVideoFrame, toImageData };
