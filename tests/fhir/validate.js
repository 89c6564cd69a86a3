// Checks HL7 FHIR R4 transaction bundles as a hospital's server would take
// them: each against the base resources (the fhir package), and what that
// package does not know: the vital-signs profiles the bundles claim, that
// every reference names an entry, and that every unit is UCUM's.
//
// node validate.js FILE: FILE holds one bundle, or one a line. Prints each
// fault on a line of its own and exits 1 when there is one; 0 and "ok N"
// otherwise.
'use strict';

const fs = require('fs');
const { Fhir } = require('fhir');
const ucum = require('@lhncbc/ucum-lhc').UcumLhcUtils.getInstance();

const ucumSystem = 'http://unitsofmeasure.org';
const categorySystem = 'http://terminology.hl7.org/CodeSystem/observation-category';
const vitalSigns = {
  'http://hl7.org/fhir/StructureDefinition/bodyweight': { code: '29463-7', units: ['kg', 'g', '[lb_av]'] },
  'http://hl7.org/fhir/StructureDefinition/bodyheight': { code: '8302-2', units: ['cm', '[in_i]'] },
  'http://hl7.org/fhir/StructureDefinition/bmi': { code: '39156-5', units: ['kg/m2'] },
};

function bundlesOf(text) {
  const trimmed = text.trim();
  try {
    return [JSON.parse(trimmed)];
  } catch (error) {
    return trimmed.split('\n').map((line) => JSON.parse(line));
  }
}

// Every { reference: ... } anywhere in the resource.
function references(value, found = []) {
  if (Array.isArray(value)) {
    value.forEach((item) => references(item, found));
  } else if (value && typeof value === 'object') {
    if (typeof value.reference === 'string') found.push(value.reference);
    Object.values(value).forEach((item) => references(item, found));
  }
  return found;
}

function checkVitalSign(resource, where, faults) {
  for (const profile of (resource.meta && resource.meta.profile) || []) {
    const rule = vitalSigns[profile];
    if (!rule) continue;
    const categories = (resource.category || []).flatMap((c) => c.coding || []);
    if (!categories.some((c) => c.system === categorySystem && c.code === 'vital-signs'))
      faults.push(`${where}: ${profile} needs the category vital-signs`);
    const codings = (resource.code && resource.code.coding) || [];
    if (!codings.some((c) => c.system === 'http://loinc.org' && c.code === rule.code))
      faults.push(`${where}: ${profile} needs the LOINC code ${rule.code}`);
    if (!resource.subject || !resource.subject.reference)
      faults.push(`${where}.subject: ${profile} needs a subject`);
    if (!resource.effectiveDateTime && !resource.effectivePeriod)
      faults.push(`${where}.effective[x]: ${profile} needs the time`);
    const quantity = resource.valueQuantity;
    if (!quantity || quantity.value === undefined || !rule.units.includes(quantity.code))
      faults.push(`${where}.valueQuantity: ${profile} needs a value in ${rule.units.join(', ')}`);
  }
}

function checkQuantity(quantity, where, faults) {
  if (!quantity) return;
  if (quantity.system !== ucumSystem)
    faults.push(`${where}.system: ${quantity.system} is not UCUM`);
  const result = ucum.validateUnitString(String(quantity.code));
  if (result.status !== 'valid')
    faults.push(`${where}.code: '${quantity.code}' is no UCUM unit`);
  if (typeof quantity.value !== 'number')
    faults.push(`${where}.value: not a number`);
}

function checkBundle(bundle, name, faults) {
  const result = new Fhir().validate(bundle, { errorOnUnexpected: true });
  for (const message of result.messages) {
    if (message.severity === 'error')
      faults.push(`${name}: ${message.location}: ${message.message}`);
  }
  if (bundle.type !== 'transaction') faults.push(`${name}: Bundle.type is not transaction`);
  const entries = bundle.entry || [];
  const names = new Set(entries.map((entry) => entry.fullUrl));
  entries.forEach((entry, index) => {
    const where = `${name}: Bundle.entry[${index}]`;
    if (!/^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/.test(entry.fullUrl || ''))
      faults.push(`${where}.fullUrl: '${entry.fullUrl}' is no urn:uuid`);
    if (!entry.request || !entry.request.method || !entry.request.url)
      faults.push(`${where}.request: a transaction's entry needs its method and url`);
    const resource = entry.resource || {};
    for (const reference of references(resource)) {
      if (!names.has(reference))
        faults.push(`${where}: the reference ${reference} names no entry of the bundle`);
    }
    if (resource.resourceType === 'Observation') {
      checkVitalSign(resource, `${where}.resource`, faults);
      checkQuantity(resource.valueQuantity, `${where}.resource.valueQuantity`, faults);
    }
  });
  if (names.size !== entries.length) faults.push(`${name}: two entries share a fullUrl`);
}

const file = process.argv[2];
if (!file) {
  console.error('usage: node validate.js FILE');
  process.exit(2);
}
const faults = [];
let bundles;
try {
  bundles = bundlesOf(fs.readFileSync(file, 'utf8'));
} catch (error) {
  console.log(`${file}: ${error.message}`);
  process.exit(1);
}
bundles.forEach((bundle, index) => checkBundle(bundle, `bundle ${index + 1}`, faults));
faults.forEach((fault) => console.log(fault));
if (faults.length > 0) process.exit(1);
console.log(`ok ${bundles.length}`);
