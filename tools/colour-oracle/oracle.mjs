// Writes the reference schemes for the colour engine's tests:
//   node oracle.mjs <package folder> <output file>
// The package folder is the unpacked reference package (see run.sh). The
// output is deterministic, so a second run can be compared byte for byte.
import { register } from 'node:module';
import { writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [packageDir, outFile] = process.argv.slice(2);
if (!packageDir || !outFile) {
  console.error('usage: node oracle.mjs <package folder> <output file>');
  process.exit(2);
}
register('./resolve-js.mjs', import.meta.url);
const load = (path) => import(pathToFileURL(`${packageDir}/${path}`).href);
const { DynamicScheme } = await load('dynamiccolor/dynamic_scheme.js');
const { Variant } = await load('dynamiccolor/variant.js');
const { Hct } = await load('hct/hct.js');

// Every role, in the order the engine lists them.
const roles = [
  'primaryPaletteKeyColor', 'secondaryPaletteKeyColor', 'tertiaryPaletteKeyColor',
  'neutralPaletteKeyColor', 'neutralVariantPaletteKeyColor', 'errorPaletteKeyColor',
  'background', 'onBackground', 'surface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer', 'surfaceContainerHigh',
  'surfaceContainerHighest', 'onSurface', 'surfaceVariant', 'onSurfaceVariant',
  'inverseSurface', 'inverseOnSurface', 'outline', 'outlineVariant', 'shadow', 'scrim',
  'surfaceTint', 'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'primaryFixed', 'primaryFixedDim', 'onPrimaryFixed', 'onPrimaryFixedVariant', 'inversePrimary',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'secondaryFixed', 'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'tertiaryFixed', 'tertiaryFixedDim', 'onTertiaryFixed', 'onTertiaryFixedVariant',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
];

const variants = {
  tonalSpot: Variant.TONAL_SPOT, fidelity: Variant.FIDELITY, monochrome: Variant.MONOCHROME,
  neutral: Variant.NEUTRAL, vibrant: Variant.VIBRANT, expressive: Variant.EXPRESSIVE,
  content: Variant.CONTENT, rainbow: Variant.RAINBOW, fruitSalad: Variant.FRUIT_SALAD,
};

// A fixed pseudo-random sequence, so the table never changes between runs.
let state = 0x2f6b1d3;
const next = () => {
  state = (Math.imul(state, 1103515245) + 12345) >>> 0;
  return state;
};

// Hand-picked seeds: the configured defaults, the default accent, greys and
// the extremes, pure primaries, and colours in the disliked yellow-green
// range and the yellow band whose tone 99 is averaged.
const pickedSeeds = [
  0xff4a90e2, 0xff0058bc, 0xff6750a4, 0xff795548, 0xff009688, 0xffe91e63,
  0xff000000, 0xffffffff, 0xff808080, 0xff0a0a0a, 0xfffafafa,
  0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffff00, 0xff00ffff, 0xffff00ff,
  0xff6b6b23, 0xff9e9a2f, 0xff7a7a00, 0xffd4c94a, 0xffc0ca33, 0xff33691e,
  0x804a90e2,
];
const seeds = [...pickedSeeds];
for (let i = 0; i < 24; i++) {
  seeds.push((0xff000000 | (next() & 0xffffff)) >>> 0);
}

const hex = (argb) => (argb >>> 0).toString(16).padStart(8, '0');
const schemes = [];
const addScheme = (seed, variantName, dark, contrast) => {
  const scheme = new DynamicScheme({
    sourceColorHct: Hct.fromInt(seed),
    variant: variants[variantName],
    contrastLevel: contrast,
    isDark: dark,
    specVersion: '2021',
  });
  const colours = roles.map((role) => hex(scheme[role]));
  schemes.push({ seed: hex(seed), variant: variantName, dark, contrast, colours });
};
for (const seed of seeds) {
  for (const variantName of Object.keys(variants)) {
    for (const dark of [false, true]) {
      addScheme(seed, variantName, dark, 0);
    }
  }
}
// Contrast levels other than the standard one, for a few seeds.
for (const seed of [0xff4a90e2, 0xff9e9a2f]) {
  for (const variantName of Object.keys(variants)) {
    for (const dark of [false, true]) {
      for (const contrast of [-1, -0.5, 0.25, 0.5, 1]) {
        addScheme(seed, variantName, dark, contrast);
      }
    }
  }
}

// The colour-space solver on its own: hue, chroma and tone to ARGB.
const hct = [];
const edges = [[0, 0, 50], [120, 40, 0], [240, 40, 100], [30, 200, 99.99995], [300, 0.00005, 40], [359.9, 150, 50]];
for (const [h, c, t] of edges) hct.push([h, c, t, hex(Hct.from(h, c, t).toInt())]);
for (let i = 0; i < 400; i++) {
  const h = (next() % 36000) / 100;
  const c = (next() % 15000) / 100;
  const t = (next() % 10001) / 100;
  hct.push([h, c, t, hex(Hct.from(h, c, t).toInt())]);
}

const lines = [];
lines.push('{');
lines.push('  "generator": "@material/material-color-utilities 0.4.0, specification 2021",');
lines.push(`  "roles": ${JSON.stringify(roles)},`);
lines.push('  "schemes": [');
schemes.forEach((row, i) => lines.push(`    ${JSON.stringify(row)}${i + 1 < schemes.length ? ',' : ''}`));
lines.push('  ],');
lines.push('  "hct": [');
hct.forEach((row, i) => lines.push(`    ${JSON.stringify(row)}${i + 1 < hct.length ? ',' : ''}`));
lines.push('  ]');
lines.push('}');
writeFileSync(outFile, `${lines.join('\n')}\n`);
console.log(`colour-oracle: ${schemes.length} schemes, ${hct.length} solver cases -> ${outFile}`);
