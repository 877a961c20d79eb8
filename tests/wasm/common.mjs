// SPDX-License-Identifier: BSD-2-Clause
// What the node and browser tests share: the fixtures made with ffmpeg, the
// native qzproc run on them, a static server and Debian's chromium.
import { execFileSync } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdtempSync, readFileSync, existsSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../..');
export const wasmBuild = path.resolve(process.env.QZ_WASM_BUILD ?? path.join(root, 'build-wasm'));
export const nativeBuild = path.resolve(process.env.QZ_NATIVE_BUILD ?? path.join(root, 'build'));
export const qzproc = path.join(nativeBuild, 'tools/qzproc');
export const siteDir = path.join(wasmBuild, 'web');
export const scratch = mkdtempSync(path.join(tmpdir(), 'qzwasm-'));
const temporary = [scratch];
// The fixtures and browser profiles go at exit; QZ_KEEP_SCRATCH=1 keeps them (screenshots).
process.on('exit', () => {
    if (process.env.QZ_KEEP_SCRATCH !== '1') for (const d of temporary) rmSync(d, { recursive: true, force: true });
});

function need(what, p) {
    if (!existsSync(p)) throw new Error(`${what} is missing at ${p} (scripts/test-wasm.sh builds it)`);
}

export function ffmpeg(...args) {
    execFileSync('ffmpeg', ['-v', 'error', '-y', ...args], { stdio: ['ignore', 'ignore', 'inherit'] });
}

// A VP9 WebM clip of testsrc2: decoded bit-exactly by FFmpeg and by Chromium.
// Tagged BT.601 studio range, which both then read from the stream.
export function makeWebM(name, size, frames) {
    const file = path.join(scratch, name);
    if (!existsSync(file))
        ffmpeg('-f', 'lavfi', '-i', `testsrc2=size=${size}:rate=10`, '-frames:v', String(frames), '-c:v', 'libvpx-vp9',
               '-pix_fmt', 'yuv420p', '-colorspace', 'smpte170m', '-color_primaries', 'smpte170m',
               '-color_trc', 'smpte170m', '-color_range', 'tv', '-deadline', 'realtime', '-cpu-used', '8',
               '-b:v', '400k', file);
    return file;
}

// A watermark with varying alpha, as a PNG for qzproc and RGBA bytes for the module.
export function makeWatermark() {
    const png = path.join(scratch, 'mark.png'), rgba = path.join(scratch, 'mark.rgba');
    if (!existsSync(png)) {
        ffmpeg('-f', 'lavfi', '-i', 'color=c=black:s=48x24,format=rgba', '-frames:v', '1', '-vf',
               "geq=r='X*5':g='255-Y*10':b='128':a='X*5+15'", png);
        ffmpeg('-i', png, '-f', 'rawvideo', '-pix_fmt', 'rgba', rgba);
    }
    return { png, width: 48, height: 24, data: new Uint8Array(readFileSync(rgba)) };
}

// qzproc's options for the JavaScript settings: the plugins' names.
export function qzprocOptions(settings, mark) {
    const args = [];
    for (const [name, value] of Object.entries(settings)) {
        if (name === 'watermark') {
            if (value) args.push('--watermark', mark.png);
            continue;
        }
        const option = '--' + name.replace(/[A-Z]/g, (c) => '-' + c.toLowerCase());
        if (typeof value === 'boolean') {
            if (value) args.push(option);
        } else {
            args.push(option, Array.isArray(value) ? value.join(',') : String(value));
        }
    }
    return args;
}

// The raw I420 frames qzproc writes for input under settings.
export function nativeFrames(input, settings, mark) {
    need('the native qzproc', qzproc);
    const out = path.join(scratch, `native-${Math.random().toString(36).slice(2)}.yuv`);
    const stderr = execFileSync(qzproc, ['video', input, '-o', out, '--quiet', ...qzprocOptions(settings, mark)],
                                { stdio: ['ignore', 'pipe', 'pipe'] });
    void stderr;
    return new Uint8Array(readFileSync(out));
}

// Serves siteDir, and the scratch directory under /scratch/.
export async function serve() {
    need('the WebAssembly site', siteDir);
    const types = { '.html': 'text/html', '.js': 'text/javascript', '.mjs': 'text/javascript', '.wasm': 'application/wasm',
                    '.css': 'text/css', '.webm': 'video/webm', '.png': 'image/png', '.svg': 'image/svg+xml' };
    const server = createServer((req, res) => {
        const url = new URL(req.url, 'http://x');
        const [base, rel] = url.pathname.startsWith('/scratch/') ? [scratch, url.pathname.slice(9)] : [siteDir, url.pathname];
        let file = path.join(base, path.normalize(decodeURIComponent(rel)).replace(/^(\.\.[/\\])+/, ''));
        if (existsSync(file) && statSync(file).isDirectory()) file = path.join(file, 'index.html');
        if (!file.startsWith(base) || !existsSync(file)) {
            res.writeHead(404).end('not found');
            return;
        }
        res.writeHead(200, { 'content-type': types[path.extname(file)] ?? 'application/octet-stream' });
        res.end(readFileSync(file));
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    return { url: `http://127.0.0.1:${server.address().port}`, close: () => server.close() };
}

// Debian's chromium, headless, in a fresh profile (playwright adds --no-sandbox where needed).
export async function launchChromium() {
    const { chromium } = await import('playwright-core');
    const profile = mkdtempSync(path.join(tmpdir(), 'qzwasm-chromium-'));
    temporary.push(profile);
    return chromium.launchPersistentContext(profile, {
        executablePath: process.env.QZ_CHROMIUM ?? '/usr/bin/chromium',
        headless: true,
        chromiumSandbox: typeof process.getuid === 'function' && process.getuid() !== 0,
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
}

// The first byte where a and b differ, as plane, row and column of I420 frames of w x h.
export function firstDifference(a, b, w, h) {
    const cw = (w + 1) >> 1, ch = (h + 1) >> 1, frame = w * h + 2 * cw * ch;
    if (a.length !== b.length) return `lengths differ: ${a.length} and ${b.length} bytes`;
    for (let i = 0; i < a.length; ++i) {
        if (a[i] === b[i]) continue;
        const f = Math.floor(i / frame), o = i % frame;
        const [plane, at, pw] = o < w * h ? ['Y', o, w] : o < w * h + cw * ch ? ['U', o - w * h, cw] : ['V', o - w * h - cw * ch, cw];
        return `frame ${f} plane ${plane} row ${Math.floor(at / pw)} column ${at % pw}: ${a[i]} and ${b[i]}`;
    }
    return null;
}

// Settings over every feature, each compared byte for byte with qzproc
// (watermark: true is the fixture of makeWatermark()).
export const cases = [
    {},
    { width: 160, height: 90, aspect: '16-9' },
    { width: 200, height: 150, method: 'nearest', brightness: 20, contrast: 30, saturation: -40 },
    { cropLeft: 11, cropTop: 6, cropRight: 30, cropBottom: 5, filters: ['grey', 'emboss'] },
    { width: 128, height: 128, aspect: 'fill', filters: ['sepia'], mirror: true, flip: true },
    { width: 99, height: 77, aspect: '4-3', filters: ['invert', 'threshold'], contrast: -60 },
    { filters: ['inverse-threshold'], brightness: -30, saturation: 300 },
    { width: 176, height: 144, aspect: 'source', watermark: true, watermarkPosition: 'bottom-right', watermarkOpacity: 70 },
    { cropLeft: 9, cropTop: 4, watermark: true, watermarkPosition: 'top-right', watermarkMargin: 5 },
    { width: 160, height: 120, watermark: true, watermarkPosition: 'bottom', watermarkSize: 'fit' },
    { watermark: true, watermarkRect: '10,10,90,50', saturation: 200, mirror: true },
];
