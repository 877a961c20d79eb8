// SPDX-License-Identifier: BSD-2-Clause
// Writes index.d.ts for the package in argv[2]: the settings' names, kinds,
// values, ranges, defaults and help come from the module's own table (the
// hosts' one), so the declarations cannot drift from what the module accepts.
// The package's package.json ("type": "module") must be there already.
import { pathToFileURL } from 'node:url';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const dir = process.argv[2];
const { default: load } = await import(pathToFileURL(path.join(dir, 'index.js')).href);
const qz = await load();

const nicks = (s) => s.values.map((v) => `'${v.nick}'`).join(' | ');
function type(s) {
    switch (s.kind) {
        case 'int': return 'number';
        case 'number': return 'number';
        case 'bool': return 'boolean';
        case 'choice': return nicks(s);
        case 'flags': return `Array<${nicks(s)}> | string`;
        case 'rect': return 'string | [number, number, number, number] | { left: number; top: number; right: number; bottom: number } | null';
        case 'text': return 'string';
    }
    throw new Error(`unknown kind ${s.kind}`);
}
// Audio rows whose table default is "not set" (outside the range): what AudioProcess does then.
const unset = { inputRate: 'needed', inputChannels: '2 unless given', outputRate: "the input's unless given",
                outputChannels: "the input's unless given" };
function doc(s) {
    const unit = s.unit ? ` (${s.unit})` : '';
    const def = Array.isArray(s.default) ? `default [${s.default.map((v) => `'${v}'`).join(', ')}]`
        : typeof s.default === 'string' ? `default '${s.default}'`
        : s.kind === 'int' && s.default < s.min ? unset[s.name] ?? 'not set by default' : `default ${s.default}`;
    return `${s.help}${unit}: ${s.expectation}; ${def} (the plugins' "${s.plugin}")`;
}
const fields = (list, required = []) =>
    list.map((s) => `    /** ${doc(s)} */\n    ${s.name}${required.includes(s.name) ? '' : '?'}: ${type(s)};`).join('\n');
const template = await readFile(new URL('./index.d.ts.in', import.meta.url), 'utf8');
process.stdout.write(template.replace('@SETTINGS@', fields(qz.settings))
    .replace('@AUDIO_SETTINGS@', fields(qz.audioSettings, ['inputRate'])));
