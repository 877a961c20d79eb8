// SPDX-License-Identifier: BSD-2-Clause
// The playground: a video played through the library beside its source, a
// control for every setting, and the settings in the address.
import QZDataProcess from './qzdataprocess/index.js';

const $ = (id) => document.getElementById(id);
const video = $('video'), canvas = $('out'), ctx = canvas.getContext('2d');
const state = { qz: null, process: null, settings: {}, busy: false, lastFrame: null, frames: 0, ms: 0, shownTimes: [],
                markName: '' };
// What a test (or a curious user) can read from the console.
window.qzPlayground = state;

function showMessage(text) {
    const box = $('message');
    box.textContent = text;
    box.hidden = !text;
    state.message = text;
}

window.addEventListener('error', (e) => {
    showMessage(String(e.message || e));
    e.preventDefault();
});
window.addEventListener('unhandledrejection', (e) => {
    showMessage(String(e.reason?.message ?? e.reason));
    e.preventDefault();
});

const GROUPS = [
    ['Output', ['width', 'height', 'method', 'aspect']],
    ['Crop (pixels off each edge)', ['cropLeft', 'cropTop', 'cropRight', 'cropBottom']],
    ['Picture', ['brightness', 'contrast', 'saturation']],
    ['Filters and flips', ['filters', 'mirror', 'flip']],
    ['Watermark', ['watermarkSize', 'watermarkPosition', 'watermarkMargin', 'watermarkRect', 'watermarkOpacity']],
];
// Slider spans where the whole range is too wide to drag through.
const SLIDER = { width: [0, 3840], height: [0, 2160], cropLeft: [0, 960], cropTop: [0, 540], cropRight: [0, 960],
                 cropBottom: [0, 540], contrast: [-100, 300], saturation: [-100, 300] };
const LABELS = { width: 'Width', height: 'Height', method: 'Scaling', aspect: 'Aspect', cropLeft: 'Left', cropTop: 'Top',
                 cropRight: 'Right', cropBottom: 'Bottom', brightness: 'Brightness', contrast: 'Contrast %',
                 saturation: 'Saturation %', filters: 'Filters', mirror: 'Mirror', flip: 'Flip',
                 watermarkPosition: 'Position', watermarkRect: 'Rectangle', watermarkOpacity: 'Opacity %',
                 watermarkSize: 'Size', watermarkMargin: 'Margin' };
const controls = new Map();

// Settings from the address: the camelCase names or the plugins' names.
function settingsFromAddress(params) {
    const out = {};
    for (const s of state.qz.settings) {
        const text = params.get(s.name) ?? params.get(s.plugin);
        if (text === null) continue;
        if (s.kind === 'int') out[s.name] = /^[-+]?\d+$/.test(text.trim()) ? Number(text) : text;
        else if (s.kind === 'bool') out[s.name] = text === '' || text === 'true' || text === '1' ? true : text === 'false' || text === '0' ? false : text;
        else if (s.kind === 'flags') out[s.name] = text.split(/[,+ ]/).filter(Boolean);
        else out[s.name] = text;
    }
    return out;
}

function writeAddress() {
    const params = new URLSearchParams();
    const src = new URLSearchParams(location.search).get('src');
    if (src) params.set('src', src);
    for (const s of state.qz.settings) {
        const v = state.settings[s.name];
        const text = Array.isArray(v) ? v.join(',') : String(v);
        const fallback = Array.isArray(s.default) ? s.default.join(',') : String(s.default);
        if (text !== fallback) params.set(s.name, text);
    }
    const query = params.toString().replace(/%2C/g, ',');
    history.replaceState(null, '', query ? `?${query}` : location.pathname);
}

// Applies changes; a refused value shows the library's message and changes nothing.
function apply(changes) {
    try {
        state.process.set(changes);
        showMessage('');
    } catch (e) {
        showMessage(e.message);
        return false;
    } finally {
        state.settings = state.process.settings;
        syncControls();
        writeAddress();
    }
    redraw();
    return true;
}

function row(label, ...children) {
    const div = document.createElement('div');
    div.className = children.length > 1 ? 'row' : 'row wide';
    const l = document.createElement('label');
    l.textContent = label;
    div.append(l, ...children);
    return div;
}

function buildControls() {
    const box = $('controls');
    const byName = new Map(state.qz.settings.map((s) => [s.name, s]));
    for (const [title, names] of GROUPS) {
        const h = document.createElement('h2');
        h.textContent = title;
        box.append(h);
        for (const name of names) {
            const s = byName.get(name);
            if (!s) continue;
            const label = LABELS[name] ?? name;
            if (s.kind === 'int') {
                const [lo, hi] = SLIDER[name] ?? [s.min, s.max];
                const range = Object.assign(document.createElement('input'), { type: 'range', min: lo, max: hi, step: 1 });
                const number = Object.assign(document.createElement('input'), { type: 'number', min: s.min, max: s.max, step: 1 });
                range.id = `set-${name}`;
                range.setAttribute('aria-label', label);
                number.setAttribute('aria-label', `${label} value`);
                range.addEventListener('input', () => apply({ [name]: Number(range.value) }));
                number.addEventListener('change', () => apply({ [name]: number.value.trim() === '' ? number.value : Number(number.value) }));
                box.append(row(label, range, number));
                controls.set(name, () => {
                    range.value = state.settings[name];
                    number.value = state.settings[name];
                });
            } else if (s.kind === 'choice') {
                const select = document.createElement('select');
                select.id = `set-${name}`;
                for (const v of s.values) select.append(Object.assign(new Option(v.nick, v.nick), { title: v.description }));
                select.addEventListener('change', () => apply({ [name]: select.value }));
                box.append(row(label, select));
                controls.set(name, () => { select.value = state.settings[name]; });
            } else if (s.kind === 'flags') {
                const checks = document.createElement('div');
                checks.className = 'checks';
                const boxes = s.values.map((v) => {
                    const c = Object.assign(document.createElement('input'), { type: 'checkbox', value: v.nick });
                    const l = document.createElement('label');
                    l.title = v.description;
                    l.append(c, v.nick);
                    checks.append(l);
                    c.addEventListener('change', () => apply({ [name]: boxes.filter((b) => b.checked).map((b) => b.value) }));
                    return c;
                });
                box.append(row(label, checks));
                controls.set(name, () => boxes.forEach((b) => { b.checked = state.settings[name].includes(b.value); }));
            } else if (s.kind === 'bool') {
                const c = Object.assign(document.createElement('input'), { type: 'checkbox', id: `set-${name}` });
                const l = document.createElement('label');
                l.append(c, label);
                const checks = document.createElement('div');
                checks.className = 'checks';
                checks.append(l);
                c.addEventListener('change', () => apply({ [name]: c.checked }));
                box.append(row('', checks));
                controls.set(name, () => { c.checked = state.settings[name]; });
            } else {
                const t = Object.assign(document.createElement('input'), { type: 'text', placeholder: 'L,T,R,B (empty: by position)' });
                t.id = `set-${name}`;
                t.addEventListener('change', () => {
                    t.classList.toggle('bad', !apply({ [name]: t.value.trim() }));
                });
                box.append(row(label, t));
                controls.set(name, () => { t.value = state.settings[name]; });
            }
        }
    }
}

function syncControls() {
    for (const sync of controls.values()) sync();
}

// Processes one frame and draws it; frames that arrive while one is in work are skipped.
async function show(frame) {
    if (state.busy || !state.process) return;
    state.busy = true;
    try {
        const t0 = performance.now();
        let out;
        try {
            // The last result is written over: no new arrays per frame.
            out = await state.process.process(frame, { into: state.out ?? undefined });
        } catch (e) {
            if (!state.out || !/options.into/.test(e.message)) throw e;
            out = await state.process.process(frame);
        }
        state.out = out;
        const ms = performance.now() - t0;
        state.ms = state.frames === 0 ? ms : state.ms * 0.9 + ms * 0.1;
        state.frames++;
        if (canvas.width !== out.width || canvas.height !== out.height) {
            canvas.width = out.width;
            canvas.height = out.height;
        }
        // Without a target the output keeps the source's pixels: an anamorphic
        // clip is shown at its display shape, as the video beside it.
        const s = state.settings, rect = frame.visibleRect;
        const square = (s.width > 0 && s.height > 0) || !rect || !frame.displayWidth;
        const shape = square ? '' : `${out.width * frame.displayWidth / rect.width} / ${out.height * frame.displayHeight / rect.height}`;
        if (state.shape !== shape) canvas.style.aspectRatio = state.shape = shape;
        const picture = state.qz.toVideoFrame(out, { timestamp: frame.timestamp ?? 0 });
        ctx.drawImage(picture, 0, 0);
        picture.close();
        const now = performance.now();
        state.shownTimes.push(now);
        while (state.shownTimes[0] < now - 1000) state.shownTimes.shift();
        $('outInfo').textContent = `${out.width} × ${out.height}`;
        $('snapshot').disabled = false;
    } catch (e) {
        showMessage(e.message);
    } finally {
        state.busy = false;
    }
}

function updateReadout() {
    if (state.frames > 0) {
        $('ms').textContent = state.ms.toFixed(2);
        $('fps').textContent = Math.round(1000 / state.ms).toString();
    }
    const now = performance.now();
    $('shown').textContent = state.shownTimes.filter((t) => t >= now - 1000).length.toString();
    $('frames').textContent = state.frames.toString();
}
setInterval(updateReadout, 250);

function grab() {
    if (video.readyState < 2 || video.videoWidth === 0) return null;
    try {
        return new VideoFrame(video, { timestamp: Math.round(video.currentTime * 1e6) });
    } catch (e) {
        // Between a seek or a loop and its next frame the element has none to give: skipped.
        if (e.name === 'InvalidStateError') return null;
        throw e;
    }
}

function keep(frame) {
    state.lastFrame?.close();
    state.lastFrame = frame;
}

// The frame on screen again, after a change of settings while paused.
function redraw() {
    if (!state.lastFrame || !video.paused) return;
    show(state.lastFrame);
}

function onVideoFrame() {
    const frame = grab();
    if (frame) {
        keep(frame);
        show(frame);
    }
    video.requestVideoFrameCallback(onVideoFrame);
}

function openVideo(url, name, { keepMessage = false } = {}) {
    if (!keepMessage) showMessage('');
    $('hint').hidden = true;
    video.src = url;
    video.dataset.name = name;
    video.play().catch(() => {});
}

video.addEventListener('loadeddata', () => {
    $('srcInfo').textContent = `${video.videoWidth} × ${video.videoHeight}`;
    $('play').disabled = false;
    const frame = grab();
    if (frame) {
        keep(frame);
        show(frame);
    }
});
video.addEventListener('error', () => {
    $('hint').hidden = false;
    $('play').disabled = true;
    showMessage(`cannot play '${video.dataset.name || video.src}': not a video this browser can decode`);
});
video.addEventListener('play', () => { $('play').textContent = 'Pause'; });
video.addEventListener('pause', () => { $('play').textContent = 'Play'; });

$('play').addEventListener('click', () => (video.paused ? video.play().catch((e) => showMessage(e.message)) : video.pause()));
$('file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    if (file) openVideo(URL.createObjectURL(file), file.name);
});

async function loadWatermark(file) {
    try {
        if (typeof ImageDecoder === 'function' && (await ImageDecoder.isTypeSupported(file.type))) {
            // ImageDecoder keeps the alpha straight, as the library's watermark wants it.
            const decoder = new ImageDecoder({ data: await file.arrayBuffer(), type: file.type, premultiplyAlpha: 'none',
                                               colorSpaceConversion: 'none' });
            const { image } = await decoder.decode();
            await state.process.setWatermark(image);
            image.close();
            decoder.close();
        } else {
            const bitmap = await createImageBitmap(file, { premultiplyAlpha: 'none', colorSpaceConversion: 'none' });
            state.process.setWatermark(bitmap);
            bitmap.close();
        }
        $('unmark').disabled = false;
        showMessage('');
        redraw();
    } catch (e) {
        showMessage(`watermark not loaded: ${e.message || 'not an image this browser can decode'}`);
    }
}
$('mark').addEventListener('change', (e) => e.target.files[0] && loadWatermark(e.target.files[0]));
$('unmark').addEventListener('click', () => {
    state.process.setWatermark(null);
    $('unmark').disabled = true;
    redraw();
});

$('snapshot').addEventListener('click', () => {
    const type = $('snapType').value;
    try {
        const bytes = state.process.snapshot(type);
        const a = document.createElement('a');
        a.href = URL.createObjectURL(new Blob([bytes], { type: type === 'bmp' ? 'image/bmp' : 'image/jpeg' }));
        a.download = `qzdataprocess-snapshot.${type === 'bmp' ? 'bmp' : 'jpg'}`;
        a.click();
        setTimeout(() => URL.revokeObjectURL(a.href), 10000);
        showMessage('');
    } catch (e) {
        showMessage(e.message);
    }
});
$('link').addEventListener('click', async () => {
    try {
        await navigator.clipboard.writeText(location.href);
        showMessage('');
    } catch {
        showMessage(`copy this link: ${location.href}`);
    }
});
$('reset').addEventListener('click', () => {
    const defaults = Object.fromEntries(state.qz.settings.map((s) => [s.name, s.default]));
    apply(defaults);
});

async function start() {
    try {
        state.qz = await QZDataProcess();
    } catch (e) {
        showMessage(`the library did not load: ${e.message}`);
        return;
    }
    state.process = new state.qz.VideoProcess();
    state.settings = state.process.settings;
    buildControls();
    const params = new URLSearchParams(location.search);
    const wanted = settingsFromAddress(params);
    // Each setting on its own, so that one refused value keeps the others.
    const refused = [];
    for (const [name, value] of Object.entries(wanted)) {
        try {
            state.process.set({ [name]: value });
        } catch (e) {
            refused.push(e.message);
        }
    }
    state.settings = state.process.settings;
    syncControls();
    if (refused.length) showMessage(refused.join('; '));
    if (typeof video.requestVideoFrameCallback === 'function') video.requestVideoFrameCallback(onVideoFrame);
    else showMessage('this browser has no requestVideoFrameCallback: the processed view cannot follow the video');
    const src = params.get('src');
    if (src) openVideo(src, src, { keepMessage: true });
    document.body.dataset.ready = 'true';
}
start();
