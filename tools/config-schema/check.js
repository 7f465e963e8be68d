// Validates what tests/panel_links/LinkEntries wrote (proxy entries from share links and whole
// configurations) against the community JSON schema of the core's configuration.
//   node check.js SCHEMA_DIR AJV_DIR DOCUMENT.json
'use strict';
const fs = require('fs');
const path = require('path');

const [schemaDir, ajvDir, documentPath] = process.argv.slice(2);
const Ajv = require(path.resolve(ajvDir)).default;
const schema = JSON.parse(fs.readFileSync(path.join(schemaDir, 'schemas', 'meta-json-schema.json'), 'utf8'));
// The schema carries editor keywords of its own; they describe, they do not constrain.
const ajv = new Ajv({ strict: false, allErrors: true });
ajv.addSchema(schema);
const validateConfig = ajv.getSchema(schema.$id);
const document = JSON.parse(fs.readFileSync(documentPath, 'utf8'));

// The core reads an empty external-controller or external-ui-url as "off"; the schema wants a
// non-empty value there, which is its own strictness, not a fault of the configuration.
const offWhenEmpty = ['external-controller', 'external-ui-url'];

// Parts of golden configurations that are the input a builder test feeds on purpose (written
// through as the user's profile gave them), not what the client makes. Each is named, so nothing
// else escapes the check.
const fixtureInputs = {
  'basic.golden.yaml': [
    ['proxies', 0], // a proxy cut down to its name and address
    ['proxy-providers', 'nourl'], // a provider without its URL
  ],
};

// An entry is checked against the definition of its own type, so a failure names what that type
// is missing rather than every other type it is not.
const proxyBranches = schema.definitions.proxies.items.anyOf;
const branchValidators = new Map();
function validatorForType(type) {
  const index = proxyBranches.findIndex((branch) => branch.allOf?.[0]?.properties?.type?.const === type);
  if (index < 0) {
    return null;
  }
  if (!branchValidators.has(index)) {
    branchValidators.set(index, ajv.compile({ $ref: `${schema.$id}#/definitions/proxies/items/anyOf/${index}` }));
  }
  return branchValidators.get(index);
}

let failures = 0;
function report(label, errors) {
  failures += 1;
  console.log(`FAIL ${label}`);
  for (const error of errors.slice(0, 12)) {
    console.log(`  ${error.instancePath || '/'} ${error.message} ${JSON.stringify(error.params)}`);
  }
}

for (const { link, entry } of document.entries) {
  const validate = validatorForType(entry.type);
  if (!validate) {
    report(`entry of ${link}: ${JSON.stringify(entry)}`, [{ message: `no proxy type "${entry.type}"`, params: {} }]);
  } else if (!validate(entry)) {
    report(`entry of ${link}: ${JSON.stringify(entry)}`, validate.errors);
  } else if (!validateConfig({ proxies: [entry] })) {
    report(`entry of ${link} in a configuration: ${JSON.stringify(entry)}`, validateConfig.errors);
  }
}
for (const { file, config } of document.configs) {
  const copy = structuredClone(config);
  for (const key of offWhenEmpty) {
    if (copy[key] === '') {
      delete copy[key];
    }
  }
  for (const [section, item] of fixtureInputs[path.basename(file)] ?? []) {
    if (copy[section] && copy[section][item] !== undefined) {
      console.log(`note: ${path.basename(file)}: ${section}/${item} is test input, left unchecked`);
      if (Array.isArray(copy[section])) {
        copy[section].splice(item, 1);
      } else {
        delete copy[section][item];
      }
    }
  }
  if (!validateConfig(copy)) {
    report(`configuration ${file}`, validateConfig.errors);
  }
}
const total = document.entries.length + document.configs.length;
console.log(`${total - failures} of ${total} valid (${document.entries.length} entries, ${document.configs.length} configurations)`);
process.exit(failures === 0 && total > 0 ? 0 : 1);
