// SPDX-License-Identifier: BSD-2-Clause
// The JavaScript package against the hosts' settings table, as the native
// hosts are checked by tests/agreement: the rows it offers, the names of each
// choice, and at every case of the table (the edges of integers, every name
// and one that is none) the value taken or refused as the table does, with
// the table's message. The table is the native build's JSON dump of it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { nativeBuild, wasmBuild } from './common.mjs';

const tableFile = path.join(nativeBuild, 'tests/agreement/settings.json');
assert.ok(existsSync(tableFile), `the settings table's JSON is missing at ${tableFile} (built by the native build)`);
const rows = JSON.parse(readFileSync(tableFile, 'utf8')).rows.filter((r) => r.hosts.includes('javascript'));
const { default: QZDataProcess } = await import(pathToFileURL(path.join(wasmBuild, 'package/index.js')));
const qz = await QZDataProcess();

// Known disagreements, left for the package to mend: "setting value" -> what
// differs. A marked case that agrees fails too, so that the mark goes.
const known = new Map([]);

// The table's message, the setting spelt as JavaScript spells it.
const refusal = (row, given) => row.camel + row.refusal.replace('@VALUE@', given).slice(row.name.length);

function attempt(row, value) {
    try {
        if (row.group === 'audio') {
            const a = new qz.AudioProcess({ inputRate: 48000, inputChannels: 2, [row.camel]: value });
            a.delete();
        } else {
            const v = new qz.VideoProcess({ [row.camel]: value });
            v.delete();
        }
        return { taken: true, message: '' };
    } catch (e) {
        return { taken: false, message: e.message };
    }
}

test('the package offers the rows the table gives it, with their names', () => {
    const offered = [...qz.settings, ...qz.audioSettings].map((s) => s.name).sort();
    assert.deepEqual(offered, rows.map((r) => r.camel).sort());
    for (const row of rows.filter((r) => r.kind === 'choice' || r.kind === 'flags')) {
        const s = [...qz.settings, ...qz.audioSettings].find((x) => x.name === row.camel);
        assert.deepEqual(s.values.map((v) => v.nick), row.values, row.name);
    }
    assert.deepEqual(qz.audioQualities.values.map((v) => v.nick), rows.find((r) => r.name === 'quality').values);
});

test('every case of the table is taken or refused as the table does, as a number and as text', () => {
    const lines = [], faults = [], seen = new Set();
    for (const row of rows) {
        for (const { value, taken } of row.cases) {
            const numeric = row.kind === 'integer' || row.kind === 'decimal';
            const forms = numeric ? [['number', Number(value)], ['text', value]] : [['text', value]];
            const cells = [];
            for (const [form, given] of forms) {
                const got = attempt(row, given);
                // A number is named in the message as JavaScript writes it.
                const said = refusal(row, form === 'number' ? String(given) : value);
                const agrees = got.taken === taken && (got.taken || got.message === said);
                const key = `${row.name} ${value}${form === 'number' ? '' : ' text'}`;
                let mark = agrees ? '' : '!FAIL';
                if (known.has(key)) {
                    seen.add(key);
                    mark = agrees ? '!pass?' : '!known';
                    if (agrees) faults.push(`${key}: now agrees; remove its mark (${known.get(key)})`);
                } else if (!agrees) {
                    faults.push(`${key}: ${got.taken ? 'takes' : 'refuses'} it${got.message ? ` saying '${got.message}'` : ''};` +
                                ` the table ${taken ? 'takes it' : `refuses it saying '${said}'`}`);
                }
                cells.push(`${form}=${got.taken ? 'take' : 'refuse'}${mark}`);
            }
            lines.push(`${row.name.padEnd(24)}${value.padEnd(22)}${(taken ? 'take' : 'refuse').padEnd(8)}${cells.join(' ')}`);
        }
    }
    for (const key of known.keys()) if (!seen.has(key)) faults.push(`${key}: marked but never tried`);
    console.log(`${'setting'.padEnd(24)}${'value'.padEnd(22)}${'table'.padEnd(8)}javascript\n${lines.join('\n')}`);
    assert.deepEqual(faults, []);
});
