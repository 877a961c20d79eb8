// SPDX-License-Identifier: BSD-2-Clause
// A small WebM reader: the video track's codec, size and frames (SimpleBlocks
// and Blocks, unlaced), enough to feed a WebCodecs VideoDecoder.
const SEGMENT = 0x18538067, CLUSTER = 0x1f43b675, TRACKS = 0x1654ae6b, TRACK_ENTRY = 0xae, VIDEO = 0xe0;
const BLOCK_GROUP = 0xa0, BLOCK = 0xa1, SIMPLE_BLOCK = 0xa3, CLUSTER_TIMECODE = 0xe7, INFO = 0x1549a966;
const TIMECODE_SCALE = 0x2ad7b1, TRACK_NUMBER = 0xd7, TRACK_TYPE = 0x83, CODEC_ID = 0x86, CODEC_PRIVATE = 0x63a2;
const PIXEL_WIDTH = 0xb0, PIXEL_HEIGHT = 0xba, EBML = 0x1a45dfa3;
const COLOUR = 0x55b0, MATRIX = 0x55b1, RANGE = 0x55b9, TRANSFER = 0x55ba, PRIMARIES = 0x55bb;
const MASTERS = new Set([SEGMENT, CLUSTER, TRACKS, TRACK_ENTRY, VIDEO, COLOUR, BLOCK_GROUP, INFO]);

// The Colour element's codes (those of ISO/IEC 23091-2) as WebCodecs names them.
const MATRICES = { 0: 'rgb', 1: 'bt709', 5: 'bt470bg', 6: 'smpte170m', 9: 'bt2020-ncl' };
const PRIMARY_NAMES = { 1: 'bt709', 5: 'bt470bg', 6: 'smpte170m', 9: 'bt2020', 12: 'smpte432' };
const TRANSFERS = { 1: 'bt709', 6: 'smpte170m', 8: 'linear', 13: 'iec61966-2-1', 16: 'pq', 18: 'hlg' };

function vint(bytes, at, keepMarker) {
    const first = bytes[at];
    if (first === undefined) throw new Error('the file ends inside an element');
    let length = 1;
    while (length <= 8 && !(first & (0x80 >> (length - 1)))) ++length;
    if (length > 8) throw new Error('not a WebM file (bad element header)');
    let value = keepMarker ? first : first & (0xff >> length);
    let allOnes = value === (0xff >> length);
    for (let i = 1; i < length; ++i) {
        if (at + i >= bytes.length) throw new Error('the file ends inside an element');
        value = value * 256 + bytes[at + i];
        if (bytes[at + i] !== 0xff) allOnes = false;
    }
    return { value, length, unknown: !keepMarker && allOnes };
}

function uint(bytes, at, n) {
    let v = 0;
    for (let i = 0; i < n; ++i) v = v * 256 + bytes[at + i];
    return v;
}

const CODECS = { V_VP9: 'vp09.00.10.08', V_VP8: 'vp8', V_AV1: 'av01.0.04M.08' };

// { codec, codecId, width, height, description, colorSpace, frames: [{ timestamp (us), key, data }] };
// colorSpace: the track's Colour element for VideoDecoder's configure(), undefined without one.
export function readWebM(buffer) {
    const bytes = buffer instanceof Uint8Array ? buffer : new Uint8Array(buffer);
    if (bytes.length < 4 || uint(bytes, 0, 4) !== EBML) throw new Error('not a WebM file');
    const tracks = [];
    const frames = [];
    let scale = 1000000, clusterTime = 0, track = null;
    const walk = (start, end) => {
        let at = start;
        while (at < end) {
            const id = vint(bytes, at, true);
            const size = vint(bytes, at + id.length, false);
            const body = at + id.length + size.length;
            const stop = size.unknown ? end : Math.min(end, body + size.value);
            if (id.value === TRACK_ENTRY) {
                track = { number: 0, type: 0, codecId: '', width: 0, height: 0, description: undefined, colour: null };
                tracks.push(track);
            }
            if (track && id.value === COLOUR) track.colour = {};
            if (MASTERS.has(id.value)) {
                walk(body, stop);
            } else if (id.value === TIMECODE_SCALE) scale = uint(bytes, body, stop - body);
            else if (id.value === CLUSTER_TIMECODE) clusterTime = uint(bytes, body, stop - body);
            else if (track && id.value === TRACK_NUMBER) track.number = uint(bytes, body, stop - body);
            else if (track && id.value === TRACK_TYPE) track.type = uint(bytes, body, stop - body);
            else if (track && id.value === CODEC_ID) track.codecId = new TextDecoder().decode(bytes.subarray(body, stop));
            else if (track && id.value === CODEC_PRIVATE) track.description = bytes.slice(body, stop);
            else if (track && id.value === PIXEL_WIDTH) track.width = uint(bytes, body, stop - body);
            else if (track && id.value === PIXEL_HEIGHT) track.height = uint(bytes, body, stop - body);
            else if (track?.colour && [MATRIX, RANGE, TRANSFER, PRIMARIES].includes(id.value))
                track.colour[id.value] = uint(bytes, body, stop - body);
            else if (id.value === SIMPLE_BLOCK || id.value === BLOCK) {
                const number = vint(bytes, body, false);
                const p = body + number.length;
                const relative = (uint(bytes, p, 2) << 16) >> 16;
                const flags = bytes[p + 2];
                if (flags & 0x06) throw new Error('laced blocks are not supported');
                frames.push({ track: number.value, timestamp: Math.round(((clusterTime + relative) * scale) / 1000),
                              key: id.value === SIMPLE_BLOCK ? (flags & 0x80) !== 0 : frames.length === 0,
                              data: bytes.subarray(p + 3, stop) });
            }
            at = stop;
        }
    };
    walk(4 + vint(bytes, 4, false).length + vint(bytes, 4, false).value, bytes.length);
    const video = tracks.find((t) => t.type === 1 || t.codecId.startsWith('V_'));
    if (!video) throw new Error('the file has no video track');
    const codec = CODECS[video.codecId];
    if (!codec) throw new Error(`unsupported video codec ${video.codecId} (VP8, VP9 or AV1)`);
    let colorSpace;
    if (video.colour) {
        const c = video.colour, space = {};
        if (MATRICES[c[MATRIX]]) space.matrix = MATRICES[c[MATRIX]];
        if (PRIMARY_NAMES[c[PRIMARIES]]) space.primaries = PRIMARY_NAMES[c[PRIMARIES]];
        if (TRANSFERS[c[TRANSFER]]) space.transfer = TRANSFERS[c[TRANSFER]];
        // 1: broadcast range, 2: full range; 0 and 3 say nothing.
        if (c[RANGE] === 1 || c[RANGE] === 2) space.fullRange = c[RANGE] === 2;
        if (Object.keys(space).length > 0) colorSpace = space;
    }
    return { codec, codecId: video.codecId, width: video.width, height: video.height, description: video.description,
             colorSpace, frames: frames.filter((f) => f.track === video.number) };
}
