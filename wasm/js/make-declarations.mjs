// SPDX-License-Identifier: BSD-2-Clause
// Writes index.d.ts for the package in argv[2]: the settings' names, kinds,
// values and ranges come from the module's own table, so the declarations
// cannot drift from what the module accepts.
import { pathToFileURL } from 'node:url';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

const dir = process.argv[2];
const { default: load } = await import(pathToFileURL(path.join(dir, 'index.js')).href);
const qz = await load();

function type(s) {
    switch (s.kind) {
        case 'int': return 'number';
        case 'bool': return 'boolean';
        case 'choice': return s.values.map((v) => `'${v.nick}'`).join(' | ');
        case 'flags': return `Array<${s.values.map((v) => `'${v.nick}'`).join(' | ')}> | string`;
        case 'rect': return 'string | [number, number, number, number] | { left: number; top: number; right: number; bottom: number } | null';
    }
    throw new Error(`unknown kind ${s.kind}`);
}
function doc(s) {
    if (s.kind === 'int') return `${s.min}..${s.max}, default ${s.default} (the plugins' "${s.plugin}")`;
    if (s.kind === 'choice') return `default '${s.default}' (the plugins' "${s.plugin}")`;
    return `the plugins' "${s.plugin}"`;
}
const fields = qz.settings.map((s) => `    /** ${doc(s)} */\n    ${s.name}?: ${type(s)};`).join('\n');
const template = await readFile(new URL('./index.d.ts.in', import.meta.url), 'utf8');
const qualities = qz.audioQualities.values.map((v) => `'${v.nick}'`).join(' | ');
const qualityDoc = qz.audioQualities.values.map((v) => `'${v.nick}' (${v.description})`).join(', ') +
    `; default '${qz.audioQualities.default}', as every host`;
process.stdout.write(template.replace('@SETTINGS@', fields).replace('@QUALITIES@', qualities).replace('@QUALITY_DOC@', qualityDoc));
