/* Reference catalog: documented starting parameters for the user's laser
 * source and power, shown exactly as published and copied on request into
 * the experiment form. It never computes or scales a value and writes
 * nothing to the stored data.
 *
 * Publishes nothing. Sends nothing of its own (NemraNotebook.stage sends
 * `nemra:form-staged`). Listens to: `nemra:profile-saved`,
 * `nemra:open-failed`, the language. */
(function () {
  'use strict';

  /* ======================================================================
   * DATA TABLES
   * ====================================================================== */

  // ---- Cited pages --------------------------------------------------------
  // One entry per cited source page, shared by every row that cites it. The
  // program is built on machines without web access, so no page address could
  // be checked; each entry is a web search for the page's own title, which
  // always leads the user to the source. Replace an entry with the page's
  // verified address once it has been checked: every row citing it follows.
  function searchAddress(title) {
    return 'https://duckduckgo.com/?q=' + encodeURIComponent(title);
  }

  const CITED_PAGES = Object.freeze({
    reticleRed: searchAddress('Reticle Red laser settings by material'),
    lasertips: searchAddress('Lasertips'),
    bonnySilver: searchAddress('Bonny Creations JPT MOPA 30W silver jewellery settings'),
    bonnyGoldFilled: searchAddress('Bonny Creations JPT MOPA 30W gold-filled jewellery settings'),
    commarkerSilver: searchAddress('ComMarker blog B6 MOPA 60W white engraving on silver')
  });

  // ---- Rationale texts of the hypothesis rows ------------------------------
  const RATIONALES = Object.freeze({
    'H-004': Object.freeze({
      es: 'Cobre: alta reflectividad y conductividad térmica; el acoplamiento óptico y la evacuación del calor dificultan anticipar el contraste. Comparación de exploración respecto a la referencia de grabado 20 W (100%, 88 mm/s): se mantiene frecuencia y Hatch, con velocidad cinco veces mayor (440 mm/s), reduciendo a una quinta parte la energía nominal por longitud. NO es una referencia publicada de marcado ni garantiza una marca visible. Pulso sin dato: confirmar límites y ajustar en el equipo.',
      en: 'Copper: high reflectivity and thermal conductivity make optical coupling and heat dissipation difficult to predict. Exploratory comparison against the 20W depth-engraving reference (100%, 88 mm/s): frequency and hatch stay unchanged while speed increases fivefold (440 mm/s), reducing nominal energy per length to one fifth. NOT a published marking setting; visible contrast is not guaranteed. Pulse unspecified: verify actual source limits.'
    }),
    'H-005': Object.freeze({
      es: 'Titanio: la interacción superficial y la capa de óxido pueden modificar el contraste; color y aspecto dependen de la fuente, atmósfera, pulso y enfoque. Comparación de exploración frente al grabado publicado 20 W (100%, 733 mm/s): velocidad duplicada (1466 mm/s), conservando frecuencia y Hatch, con aproximadamente la mitad de energía nominal por longitud. NO es una receta publicada para marcado ni predice color o acabado. Pulso sin dato: validar límites del equipo.',
      en: 'Titanium: surface interaction and oxide formation can affect contrast; color and appearance depend on source, atmosphere, pulse and focus. Exploratory comparison against the published 20W engraving baseline (100%, 733 mm/s): speed doubles (1466 mm/s), preserving frequency and hatch, at roughly half nominal energy per length. NOT a published marking recipe and does not predict color or finish. Pulse unspecified: check machine limits.'
    }),
    'H-001': Object.freeze({
      es: 'Derivada de ComMarker B6 60W (40%, 750 mm/s): menor potencia solicitada (30%) y mayor velocidad (900 mm/s), manteniendo frecuencia, pulso y Hatch. El cociente potencia nominal/velocidad disminuye aproximadamente 37.5%; NO predice el acabado ni garantiza evitar daños.',
      en: 'Derived from ComMarker B6 60W (40%, 750 mm/s): reduced requested power (30%) and increased speed (900 mm/s), keeping frequency, pulse and hatch. Nominal power/speed ratio drops about 37.5%; this does NOT predict finish or guarantee no damage.'
    })
  });

  // ---- Reference rows -------------------------------------------------------
  // Table order decides ties in the selection rule: never reorder. `values`
  // are the six test parameters in the page's parameter order (power, speed,
  // frequency, pulse, hatch, passes). A null value is one the source does
  // not document; it is never filled in.
  const ROW_SOURCE = [
    { material: 'steel304', watts: 30, goal: 'mark', values: [40, 800, 35, 200, 0.025, 2],
      ref: 'Reticle Red · 304 Black Anneal, JPT 30W · Baseline (2026-08-09)', page: 'reticleRed' },
    { material: 'gold', watts: 30, goal: 'mark', values: [45, 1500, 37, 200, 0.05, null],
      ref: 'Lasertips · WHITE/GREY ON GOLD · 30W JPT, lens 100 mm', page: 'lasertips' },
    { material: 'silver', watts: 30, goal: 'mark', values: [32, 1100, null, null, null, 1],
      ref: 'Bonny Creations · JPT MOPA 30W Silver Jewellery · Community', page: 'bonnySilver' },
    { material: 'silver', watts: 80, goal: 'mark', values: [90, 1500, 37, 200, 0.01, 1],
      ref: 'Lasertips · GREY MARKING ON SILVER (830/925) · 80W MOPA · 300×300 lens; 3mm defocus (source conditions)', page: 'lasertips' },
    { material: 'goldfilled', watts: 30, goal: 'mark', values: [25, 1400, null, null, null, 1],
      ref: 'Bonny Creations · JPT MOPA 30W Gold-filled · Community', page: 'bonnyGoldFilled' },
    { material: 'silver', watts: 60, goal: 'mark', values: [40, 750, 70, 120, 0.03, 1],
      ref: 'ComMarker B6 MOPA 60W · White engraving on silver · published starting point', page: 'commarkerSilver' },
    { material: 'aluminum', watts: 50, goal: 'mark', values: [100, 2000, 45, null, 0.03, 2],
      ref: 'Reticle Red · Aluminum white/frost mark · Raycus 50W baseline', page: 'reticleRed' },
    { material: 'anodized', watts: 50, goal: 'mark', values: [15, 1000, 45, 200, 0.05, 1],
      ref: 'Reticle Red · Anodized aluminum dog tags · fiber 50W baseline', page: 'reticleRed' },
    { material: 'brass', watts: 30, goal: 'mark', values: [100, 2000, 60, null, 0.03, 4],
      ref: 'Reticle Red · Brass white mark · Raycus 30W baseline', page: 'reticleRed' },
    { material: 'copper', watts: 20, goal: 'engrave', values: [100, 88, 50, null, 0.025, 1],
      ref: 'Reticle Red · Copper engraving · fiber 20W baseline', page: 'reticleRed' },
    { material: 'titanium', watts: 20, goal: 'engrave', values: [100, 733, 25, null, 0.025, 1],
      ref: 'Reticle Red · Titanium engraving · fiber 20W baseline', page: 'reticleRed' },
    { material: 'copper', watts: 20, goal: 'mark', values: [100, 440, 50, null, 0.025, 1], kind: 'hypothesis',
      ref: 'Nemra H-004 · Copper surface-mark exploration derived from Reticle Red 20W engraving baseline; not tested', page: 'reticleRed', rationale: 'H-004' },
    { material: 'titanium', watts: 20, goal: 'mark', values: [100, 1466, 25, null, 0.025, 1], kind: 'hypothesis',
      ref: 'Nemra H-005 · Titanium surface-mark exploration derived from Reticle Red 20W engraving baseline; not tested', page: 'reticleRed', rationale: 'H-005' },
    { material: 'gold', watts: 20, goal: 'engrave', values: [54, 500, 25, null, 0.025, 1],
      ref: 'Reticle Red · Gold engraving · fiber 20W baseline', page: 'reticleRed' },
    { material: 'silver', watts: 60, goal: 'mark', values: [30, 900, 70, 120, 0.03, 1], kind: 'hypothesis',
      ref: 'Nemra H-001 · mild first comparison against ComMarker B6 60W silver-white baseline; not physically tested', page: 'commarkerSilver', rationale: 'H-001' }
  ];

  const Lab = window.NemraLab;

  // Every row is a MOPA row; the documenting source is part of the match.
  const ROWS = Object.freeze(ROW_SOURCE.map(function (entry) {
    const values = {};
    Lab.PARAMS.forEach(function (parameter, index) { values[parameter.name] = entry.values[index]; });
    const row = {
      material: entry.material, source: 'mopa', watts: entry.watts, goal: entry.goal,
      values: Object.freeze(values)
    };
    if (entry.kind) row.kind = entry.kind;
    row.ref = entry.ref;
    row.url = CITED_PAGES[entry.page];
    if (entry.rationale) row.rationale = RATIONALES[entry.rationale];
    return Object.freeze(row);
  }));

  // ---- Materials, in the order matSelect offers them -----------------------
  const MATERIALS = Object.freeze({
    steel304: { es: 'Acero inoxidable 304', en: '304 stainless steel' },
    aluminum: { es: 'Aluminio sin recubrimiento', en: 'Bare aluminum' },
    anodized: { es: 'Aluminio anodizado', en: 'Anodized aluminum' },
    brass: { es: 'Latón', en: 'Brass' },
    copper: { es: 'Cobre', en: 'Copper' },
    titanium: { es: 'Titanio', en: 'Titanium' },
    gold: { es: 'Oro macizo', en: 'Solid gold' },
    silver: { es: 'Plata maciza / plata 925', en: 'Solid silver / sterling silver' },
    goldfilled: { es: 'Oro laminado (gold-filled)', en: 'Gold-filled' },
    plastic: { es: 'Plástico identificado', en: 'Known composition plastic' },
    other: { es: 'Otro material', en: 'Other material' }
  });

  // ---- Reference-mode selector ----------------------------------------------
  const MODE_ID = 'nemraReferenceMode';
  // Option values with the keys of their texts.
  const MODE_OPTIONS = Object.freeze([
    { value: 'nemra', key: 'modeNemra' },
    { value: 'published', key: 'modePublished' }
  ]);
  // Set through the element's style object: the page allows no style
  // attribute. Only the spacing: the page's select rule gives the colours,
  // the border and the drop-down arrow, which a `background` set here would
  // wipe.
  const MODE_STYLE = Object.freeze({ margin: '10px 0' });
  const LINK_COLOUR = '#9dcbff';
  const OPEN_FAILED_CLASS = 'mat-open-failed';

  const SUPPORTED_SOURCES = Object.freeze(['fiber', 'mopa']);

  // ---- Texts ----------------------------------------------------------------
  const TEXTS = {
    es: {
      title: 'Parámetros para comenzar',
      howTitle: '¿Cómo utilizar las referencias?',
      how1: 'Elige un material y el objetivo de marcado o grabado.',
      how2: 'Revisa el equipo de origen y la advertencia de compatibilidad de la referencia.',
      how3: 'Si hay valores utilizables, pulsa «Usar estos valores en Mis pruebas»; no son parámetros garantizados.',
      intro: 'Elige un material y consulta referencias identificadas antes de registrar tu primera prueba. No son resultados garantizados.',
      material: 'Material',
      target: 'Objetivo',
      mark: 'Marca superficial',
      engrave: 'Grabado con profundidad',
      consult: 'Consultar parámetros',
      apply: 'Usar estos valores en Mis pruebas',
      caution: 'Prueba solo en material de descarte, con seguridad láser y extracción apropiadas. Confirma los límites reales de tu fuente.',
      none: 'No hay referencia utilizable para este material y objetivo en el catálogo actual. Esta combinación requiere investigación adicional antes de proponer cifras.',
      need: 'Registra primero tipo de fuente y potencia nominal en Mi máquina y guarda el perfil.',
      match: 'Referencia publicada, no calibrada para tu máquina. Comprueba lente, foco, tipo de fuente y límites de frecuencia antes de aplicarla.',
      source: 'Fuente',
      analog: 'REFERENCIA DE OTRO EQUIPO: {watts} W. No equivale a parámetros calculados para tu máquina de {actual} W. Usar solo para orientar una cuadrícula de pruebas en material de descarte. No extrapolar porcentajes de potencia.',
      confirm: 'La referencia es de otro equipo y NO es una configuración validada para tu máquina. ¿Quieres copiarla como referencia de estudio?',
      loaded: 'Referencia copiada a Mis pruebas. Ajusta lo necesario y registra el resultado. No se ha ejecutado el láser.',
      unsupported: 'Este catálogo inicial se enfoca en fibra convencional y MOPA. No extrapola valores a UV o CO₂.',
      hypothesis: 'HIPÓTESIS NEMRA SIN PROBAR. Valores para planear una prueba, no una receta verificada.',
      hypothesisConfirm: 'Hipótesis no probada. Utiliza únicamente una muestra de descarte representativa y verifica límites reales de tu fuente. ¿Copiar a Mis pruebas?',
      plastic: 'Plástico identificado: falta indicar el polímero exacto (por ejemplo ABS, PA, PET o PC), aditivos/pigmentos y si está certificado para marcado láser. Su absorción, degradación térmica y emisión de vapores cambian drásticamente según composición y longitud de onda. Con fibra/MOPA no existe un ajuste genérico seguro: no se proponen cifras ni se habilita la copia de parámetros. No procesar PVC, vinilos ni materiales de composición incierta; verificar ficha técnica, compatibilidad y extracción antes de experimentar.',
      mode: 'Tipo de punto de partida',
      modeNemra: 'Hipótesis Nemra (si existe)',
      modePublished: 'Publicada',
      failed: 'No se pudo mostrar ni copiar la referencia.',
      openFailed: 'No se pudo abrir la fuente en tu navegador.'
    },
    en: {
      title: 'Starting test parameters',
      howTitle: 'How to use reference settings',
      how1: 'Choose a material and your marking or engraving goal.',
      how2: 'Review the reference machine and compatibility warnings.',
      how3: 'If settings are available, select “Use these settings in My tests”; results are not guaranteed.',
      intro: 'Choose a material and review documented examples before recording your first test. Results are not guaranteed.',
      material: 'Material',
      target: 'Goal',
      mark: 'Surface mark',
      engrave: 'Depth engraving',
      consult: 'Consult parameters',
      apply: 'Use these settings in My tests',
      caution: 'Test only on scrap, with suitable laser safety and fume extraction. Check your actual laser source limits.',
      none: 'No usable reference for this material and goal is available in this catalog yet. Further research is required before proposing numbers.',
      need: 'First save laser source type and rated power in My machine.',
      match: 'Published example, not calibrated for your machine. Check lens, focus, source type and frequency limits before applying.',
      source: 'Source',
      analog: 'REFERENCE FROM ANOTHER MACHINE: {watts} W. These are NOT calculated settings for your {actual} W machine. Use only to plan controlled tests on representative scrap. Do not scale power percentages.',
      confirm: 'This reference comes from another machine and is NOT validated for yours. Copy it as a study reference?',
      loaded: 'Reference copied to My tests. Adjust as needed and record results. No laser was operated.',
      unsupported: 'This initial catalog focuses on standard fiber and MOPA fiber. Settings are not extrapolated to UV or CO₂.',
      hypothesis: 'UNTESTED NEMRA HYPOTHESIS. Values for planning a test, not a verified recipe.',
      hypothesisConfirm: 'Untested hypothesis. Use representative scrap only and verify actual source limits. Copy to My tests?',
      plastic: 'Identified plastic: the exact polymer (e.g. ABS, PA, PET or PC), additives/pigments and laser-marking suitability are still required. Absorption, thermal breakdown and fumes depend strongly on composition and wavelength. No safe generic fiber/MOPA preset exists: no numeric settings or copy action are offered. Do not process PVC, vinyl or unknown compositions; verify the material data sheet, compatibility and extraction first.',
      mode: 'Starting point type',
      modeNemra: 'Nemra hypothesis (when available)',
      modePublished: 'Published',
      failed: 'Could not show or copy the reference.',
      openFailed: 'Could not open the source in your browser.'
    }
  };

  /* ======================================================================
   * BEHAVIOUR
   * ====================================================================== */

  const text = Lab.textTable(TEXTS);
  const byId = function (id) { return document.getElementById(id); };

  // What is on screen now; rebuilt from scratch by every display run.
  const shown = { row: null, borrowed: false };

  // ---- Machine profile --------------------------------------------------------

  /** The stored profile object, of whatever schema, or null. */
  function readProfile() {
    return Lab.records.machine.profile().profile;
  }

  /** A rated power the catalog can compare against: a positive finite number. */
  function usablePower(profile) {
    if (!profile || !Object.prototype.hasOwnProperty.call(profile, 'power')) return null;
    const power = profile.power;
    if (typeof power !== 'number' || !Number.isFinite(power) || power <= 0) return null;
    return power;
  }

  function usableSource(profile) {
    if (!profile || typeof profile.source !== 'string' || profile.source === '') return null;
    return profile.source;
  }

  // ---- Selection rule ---------------------------------------------------------

  function chooseRow(material, goal, source, power, mode) {
    const candidates = ROWS.filter(function (row) {
      return row.material === material && row.goal === goal && row.source === source;
    });
    const published = candidates.filter(function (row) { return row.kind !== 'hypothesis'; });
    const preferred = mode === 'published'
      ? published
      : candidates.filter(function (row) { return row.kind === 'hypothesis'; });
    const eligible = preferred.length ? preferred : published;
    if (!eligible.length) return null;
    const exact = eligible.find(function (row) { return row.watts === power; });
    if (exact) return exact;
    // Strictly smaller only, so a tie keeps the row that comes first.
    return eligible.reduce(function (best, row) {
      return Math.abs(row.watts - power) < Math.abs(best.watts - power) ? row : best;
    });
  }

  // ---- Panel labels -------------------------------------------------------------

  // The material options are named by their values, from the material table.
  function labelPanel() {
    Lab.relabel('catalog', text);
    const language = Lab.currentLanguage();
    const materialSelect = byId('matSelect');
    if (materialSelect) {
      Array.prototype.forEach.call(materialSelect.options, function (option) {
        if (Object.prototype.hasOwnProperty.call(MATERIALS, option.value)) {
          option.textContent = MATERIALS[option.value][language];
        }
      });
    }
  }

  // ---- Result box -------------------------------------------------------------------

  function paragraph(box, content, className) {
    const p = document.createElement('p');
    p.textContent = content;
    if (className) p.className = className;
    box.appendChild(p);
    return p;
  }

  function sourceLink(box, row) {
    const p = document.createElement('p');
    const link = document.createElement('a');
    link.textContent = Lab.unitsKept(text('source') + ': ' + row.ref);
    link.href = row.url;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    link.style.color = LINK_COLOUR;
    p.appendChild(link);
    box.appendChild(p);
  }

  /** "Label: value unit" in the parameter's own words, the unit held to its
   *  number; passes are written as a bare count, as everywhere on the page. */
  function valueLine(parameter, value, language) {
    const shown = parameter.integer ? Lab.formatNumber(value) : Lab.quantity(value, parameter.unit);
    return parameter[language] + ': ' + shown;
  }

  function setButtons(consultEnabled, applyEnabled) {
    const consult = byId('matConsult');
    const apply = byId('matApply');
    if (consult) consult.disabled = !consultEnabled;
    if (apply) apply.disabled = !applyEnabled;
  }

  function selectedValue(id, fallback) {
    const select = byId(id);
    return select && select.value ? select.value : fallback;
  }

  /** Why no row can be shown, or null when the profile allows a lookup. */
  function profileProblem(source, power) {
    if (source === null || power === null) return 'need';
    if (SUPPORTED_SOURCES.indexOf(source) < 0) return 'unsupported';
    return null;
  }

  function analog(row, power) {
    return text('analog', { watts: Lab.formatNumber(row.watts), actual: power === null ? '?' : Lab.formatNumber(power) });
  }

  function render() {
    labelPanel();
    const box = byId('matResult');
    const profile = readProfile();
    shown.row = null;
    shown.borrowed = false;
    setButtons(false, false);
    if (!box) return;
    // Also clears the error look a failed run may have left on the box.
    Lab.clearStatus(box);
    const headline = paragraph(box, '', 'lab-muted');

    const source = usableSource(profile);
    const power = usablePower(profile);
    const problem = profileProblem(source, power);
    if (problem) {
      headline.textContent = text(problem);
      return;
    }

    const material = selectedValue('matSelect', 'steel304');
    const goal = selectedValue('matTarget', 'mark');
    const row = chooseRow(material, goal, source, power, selectedValue(MODE_ID, 'nemra'));
    if (!row) {
      headline.textContent = text(material === 'plastic' ? 'plastic' : 'none');
      return;
    }

    setButtons(true, false);
    const borrowed = row.watts !== power;
    const language = Lab.currentLanguage();
    if (row.kind === 'hypothesis') headline.textContent = text('hypothesis');
    else if (borrowed) headline.textContent = Lab.unitsKept(analog(row, power));
    else headline.textContent = text('match');

    if (row.rationale) paragraph(box, Lab.unitsKept(row.rationale[language]));
    Lab.PARAMS.forEach(function (parameter) {
      const value = row.values[parameter.name];
      if (value !== null) paragraph(box, valueLine(parameter, value, language));
    });
    sourceLink(box, row);

    shown.row = row;
    shown.borrowed = borrowed;
    setButtons(true, true);
  }

  // ---- Apply -------------------------------------------------------------------------

  function observationText(row, borrowed) {
    // The wattage is read again now: the user may have saved a new profile.
    const last = borrowed ? analog(row, usablePower(readProfile())) : text('match');
    return [
      text('source') + ': ' + row.ref,
      row.url,
      row.rationale ? row.rationale[Lab.currentLanguage()] : '',
      last
    ].join('\n');
  }

  function apply() {
    const row = shown.row;
    const borrowed = shown.borrowed;
    if (!row) return;
    if (row.kind === 'hypothesis' && !Lab.confirmed(text('hypothesisConfirm'))) return;
    if (borrowed && !Lab.confirmed(text('confirm'))) return;

    const values = {
      material: MATERIALS[row.material][Lab.currentLanguage()],
      goal: text(row.goal),
      observation: observationText(row, borrowed)
    };
    Lab.PARAMS.forEach(function (parameter) {
      const value = row.values[parameter.name];
      values[parameter.name] = value === undefined ? null : value;
    });
    if (!window.NemraNotebook.stage(values, 'catalog', { status: { text: text('loaded'), kind: 'ok' } }).ok) return;
    window.NemraNotebook.reveal('form', { behavior: 'smooth', block: 'start' });
  }

  // ---- A source that did not open ------------------------------------------------

  // The window's link rule tells of a source link that the desktop refused
  // or failed to open; the reason comes as text. Said under the reference,
  // until the next display.
  function showOpenFailure(event) {
    const box = byId('matResult');
    if (!box) return;
    const old = box.querySelector('.' + OPEN_FAILED_CLASS);
    if (old) old.remove();
    const reason = typeof event.detail === 'string' ? event.detail : '';
    const line = paragraph(box, reason ? Lab.coded(text('openFailed'), 'OPEN', reason) : text('openFailed'), 'error');
    line.classList.add(OPEN_FAILED_CLASS);
  }

  // ---- Start ------------------------------------------------------------------------------

  function createModeSelector() {
    if (byId(MODE_ID)) return byId(MODE_ID);
    const result = byId('matResult');
    if (!result || !result.parentNode) return null;
    const wrapper = document.createElement('div');
    wrapper.className = 'field';
    const label = document.createElement('label');
    label.htmlFor = MODE_ID;
    label.setAttribute('data-text', 'catalog.mode');
    const select = document.createElement('select');
    select.id = MODE_ID;
    Object.assign(select.style, MODE_STYLE);
    MODE_OPTIONS.forEach(function (entry) {
      const option = document.createElement('option');
      option.value = entry.value;
      option.setAttribute('data-text', 'catalog.' + entry.key);
      select.appendChild(option);
    });
    select.value = 'nemra';
    wrapper.appendChild(label);
    wrapper.appendChild(select);
    result.parentNode.insertBefore(wrapper, result);
    return select;
  }

  function listen(id, type, handler) {
    const element = byId(id);
    if (element) element.addEventListener(type, handler);
  }

  // A reload may bring back the previous choice through the engine's form
  // restoration; every start begins from the default material and goal.
  function resetToDefault(id) {
    const select = byId(id);
    if (!select || !select.options.length) return;
    const preset = Array.prototype.find.call(select.options, function (option) { return option.defaultSelected; });
    select.value = (preset || select.options[0]).value;
  }

  // A failure shows in the result box, the catalog's only place for words.
  function safe(action) {
    return Lab.guard(byId('matResult'), 'CATALOG', action, function () { return text('failed'); });
  }

  function start() {
    const redraw = safe(render);
    resetToDefault('matSelect');
    resetToDefault('matTarget');
    const mode = createModeSelector();
    if (mode) mode.addEventListener('change', redraw);
    listen('matSelect', 'change', redraw);
    listen('matTarget', 'change', redraw);
    listen('matConsult', 'click', redraw);
    listen('matApply', 'click', safe(apply));
    listen('matResult', 'nemra:open-failed', safe(showOpenFailure));
    Lab.onLanguageChange(redraw);
    // A reference borrowed from another wattage is scaled to the profile's.
    document.addEventListener('nemra:profile-saved', redraw);
    redraw();
  }

  safe(start)();
})();
