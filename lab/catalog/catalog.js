/* Reference catalog: documented starting parameters for the user's laser
 * source and power, shown exactly as published and copied on request into
 * the experiment form. It never computes or scales a value and writes
 * nothing to the Record store. */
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
  // Table order decides ties in the selection rule: never reorder. A null value
  // is one the source does not document; it is never filled in.
  const ROW_SOURCE = [
    { material: 'steel304', watts: 30, goal: 'mark', power: 40, speed: 800, freq: 35, pulse: 200, hatch: 0.025, passes: 2,
      ref: 'Reticle Red · 304 Black Anneal, JPT 30W · Baseline (2026-08-09)', page: 'reticleRed' },
    { material: 'gold', watts: 30, goal: 'mark', power: 45, speed: 1500, freq: 37, pulse: 200, hatch: 0.05, passes: null,
      ref: 'Lasertips · WHITE/GREY ON GOLD · 30W JPT, lens 100 mm', page: 'lasertips' },
    { material: 'silver', watts: 30, goal: 'mark', power: 32, speed: 1100, freq: null, pulse: null, hatch: null, passes: 1,
      ref: 'Bonny Creations · JPT MOPA 30W Silver Jewellery · Community', page: 'bonnySilver' },
    { material: 'silver', watts: 80, goal: 'mark', power: 90, speed: 1500, freq: 37, pulse: 200, hatch: 0.01, passes: 1,
      ref: 'Lasertips · GREY MARKING ON SILVER (830/925) · 80W MOPA · 300×300 lens; 3mm defocus (source conditions)', page: 'lasertips' },
    { material: 'goldfilled', watts: 30, goal: 'mark', power: 25, speed: 1400, freq: null, pulse: null, hatch: null, passes: 1,
      ref: 'Bonny Creations · JPT MOPA 30W Gold-filled · Community', page: 'bonnyGoldFilled' },
    { material: 'silver', watts: 60, goal: 'mark', power: 40, speed: 750, freq: 70, pulse: 120, hatch: 0.03, passes: 1,
      ref: 'ComMarker B6 MOPA 60W · White engraving on silver · published starting point', page: 'commarkerSilver' },
    { material: 'aluminum', watts: 50, goal: 'mark', power: 100, speed: 2000, freq: 45, pulse: null, hatch: 0.03, passes: 2,
      ref: 'Reticle Red · Aluminum white/frost mark · Raycus 50W baseline', page: 'reticleRed' },
    { material: 'anodized', watts: 50, goal: 'mark', power: 15, speed: 1000, freq: 45, pulse: 200, hatch: 0.05, passes: 1,
      ref: 'Reticle Red · Anodized aluminum dog tags · fiber 50W baseline', page: 'reticleRed' },
    { material: 'brass', watts: 30, goal: 'mark', power: 100, speed: 2000, freq: 60, pulse: null, hatch: 0.03, passes: 4,
      ref: 'Reticle Red · Brass white mark · Raycus 30W baseline', page: 'reticleRed' },
    { material: 'copper', watts: 20, goal: 'engrave', power: 100, speed: 88, freq: 50, pulse: null, hatch: 0.025, passes: 1,
      ref: 'Reticle Red · Copper engraving · fiber 20W baseline', page: 'reticleRed' },
    { material: 'titanium', watts: 20, goal: 'engrave', power: 100, speed: 733, freq: 25, pulse: null, hatch: 0.025, passes: 1,
      ref: 'Reticle Red · Titanium engraving · fiber 20W baseline', page: 'reticleRed' },
    { material: 'copper', watts: 20, goal: 'mark', power: 100, speed: 440, freq: 50, pulse: null, hatch: 0.025, passes: 1, kind: 'hypothesis',
      ref: 'Nemra H-004 · Copper surface-mark exploration derived from Reticle Red 20W engraving baseline; not tested', page: 'reticleRed', rationale: 'H-004' },
    { material: 'titanium', watts: 20, goal: 'mark', power: 100, speed: 1466, freq: 25, pulse: null, hatch: 0.025, passes: 1, kind: 'hypothesis',
      ref: 'Nemra H-005 · Titanium surface-mark exploration derived from Reticle Red 20W engraving baseline; not tested', page: 'reticleRed', rationale: 'H-005' },
    { material: 'gold', watts: 20, goal: 'engrave', power: 54, speed: 500, freq: 25, pulse: null, hatch: 0.025, passes: 1,
      ref: 'Reticle Red · Gold engraving · fiber 20W baseline', page: 'reticleRed' },
    { material: 'silver', watts: 60, goal: 'mark', power: 30, speed: 900, freq: 70, pulse: 120, hatch: 0.03, passes: 1, kind: 'hypothesis',
      ref: 'Nemra H-001 · mild first comparison against ComMarker B6 60W silver-white baseline; not physically tested', page: 'commarkerSilver', rationale: 'H-001' }
  ];

  // Every row is a MOPA row; the documenting source is part of the match.
  const ROWS = Object.freeze(ROW_SOURCE.map(function (entry) {
    const row = {
      material: entry.material, source: 'mopa', watts: entry.watts, goal: entry.goal,
      power: entry.power, speed: entry.speed, freq: entry.freq, pulse: entry.pulse,
      hatch: entry.hatch, passes: entry.passes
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

  // ---- Value paragraphs, in display order -----------------------------------
  const VALUE_LINES = Object.freeze([
    { field: 'power', label: 'powered', unit: '%' },
    { field: 'speed', label: 'speed', unit: 'mm/s' },
    { field: 'freq', label: 'frequency', unit: 'kHz' },
    { field: 'pulse', label: 'pulse', unit: 'ns' },
    { field: 'hatch', label: 'hatch', unit: 'mm' },
    { field: 'passes', label: 'passes', unit: '' }
  ]);

  // ---- Form fields that Apply overwrites with row values --------------------
  const FORM_VALUES = Object.freeze([
    { id: 'expPower', field: 'power' },
    { id: 'expSpeed', field: 'speed' },
    { id: 'expFrequency', field: 'freq' },
    { id: 'expPulse', field: 'pulse' },
    { id: 'expHatch', field: 'hatch' },
    { id: 'expPasses', field: 'passes' }
  ]);

  // ---- Reference-mode selector ----------------------------------------------
  const MODE_ID = 'nemraReferenceMode';
  const MODE_OPTIONS = Object.freeze([
    { value: 'nemra', label: 'Nemra · hypothesis / hipótesis (when available / si existe)' },
    { value: 'published', label: 'Published / Publicada' }
  ]);
  const MODE_STYLE = 'width:100%;margin:10px 0;padding:11px;border-radius:9px;' +
    'background:#101722;color:#fff;border:1px solid #526075;font:inherit;';
  const LINK_COLOUR = '#9dcbff';

  const PROFILE_KEY = 'nemra.ezcad2.machine.v1';
  const SUPPORTED_SOURCES = Object.freeze(['fiber', 'mopa']);

  // ---- Texts ----------------------------------------------------------------
  const TEXTS = {
    es: {
      title: 'Parámetros para comenzar',
      intro: 'Elige un material y consulta referencias identificadas antes de registrar tu primera prueba. No son resultados garantizados.',
      material: 'Material',
      target: 'Objetivo',
      mark: 'Marca superficial',
      engrave: 'Grabado con profundidad',
      apply: 'Usar estos valores en Mi prueba',
      caution: 'Prueba solo en material de descarte, con seguridad láser y extracción apropiadas. Confirma los límites reales de tu fuente.',
      none: 'No hay referencia utilizable para este material y objetivo en el catálogo actual. Esta combinación requiere investigación adicional antes de proponer cifras.',
      need: 'Registra primero tipo de fuente y potencia nominal en Mi Máquina y guarda el perfil.',
      match: 'Referencia publicada, no calibrada para tu máquina. Comprueba lente, foco, tipo de fuente y límites de frecuencia antes de aplicarla.',
      source: 'Fuente',
      powered: 'Potencia',
      speed: 'Velocidad',
      frequency: 'Frecuencia',
      pulse: 'Pulso',
      hatch: 'Hatch',
      passes: 'Pasadas',
      analog: 'REFERENCIA DE OTRO EQUIPO: {watts} W. No equivale a parámetros calculados para tu máquina de {actual} W. Usar solo para orientar una cuadrícula de pruebas en material de descarte. No extrapolar porcentajes de potencia.',
      confirm: 'La referencia es de otro equipo y NO es una configuración validada para tu máquina. ¿Quieres copiarla como referencia de estudio?',
      loaded: 'Referencia copiada a Mis pruebas. Ajusta lo necesario y registra el resultado. No se ha ejecutado el láser.',
      unsupported: 'Este catálogo inicial se enfoca en fibra convencional y MOPA. No extrapola valores a UV o CO₂.',
      hypothesis: 'HIPÓTESIS NEMRA SIN PROBAR. Valores para planear una prueba, no una receta verificada.',
      hypothesisConfirm: 'Hipótesis no probada. Utiliza únicamente una muestra de descarte representativa y verifica límites reales de tu fuente. ¿Copiar a Mis pruebas?',
      plastic: 'Plástico identificado: falta indicar el polímero exacto (por ejemplo ABS, PA, PET o PC), aditivos/pigmentos y si está certificado para marcado láser. Su absorción, degradación térmica y emisión de vapores cambian drásticamente según composición y longitud de onda. Con fibra/MOPA no existe un ajuste genérico seguro: no se proponen cifras ni se habilita la copia de parámetros. No procesar PVC, vinilos ni materiales de composición incierta; verificar ficha técnica, compatibilidad y extracción antes de experimentar.',
      mode: 'Tipo de punto de partida',
      failed: 'No se pudo mostrar ni copiar la referencia.'
    },
    en: {
      title: 'Starting test parameters',
      intro: 'Choose a material and review documented examples before recording your first test. Results are not guaranteed.',
      material: 'Material',
      target: 'Goal',
      mark: 'Surface mark',
      engrave: 'Depth engraving',
      apply: 'Use these settings in My experiment',
      caution: 'Test only on scrap, with suitable laser safety and fume extraction. Check your actual laser source limits.',
      none: 'No usable reference for this material and goal is available in this catalog yet. Further research is required before proposing numbers.',
      need: 'First save laser source type and rated power in My Machine.',
      match: 'Published example, not calibrated for your machine. Check lens, focus, source type and frequency limits before applying.',
      source: 'Source',
      powered: 'Power',
      speed: 'Speed',
      frequency: 'Frequency',
      pulse: 'Pulse',
      hatch: 'Hatch',
      passes: 'Passes',
      analog: 'REFERENCE FROM ANOTHER MACHINE: {watts} W. These are NOT calculated settings for your {actual} W machine. Use only to plan controlled tests on representative scrap. Do not scale power percentages.',
      confirm: 'This reference comes from another machine and is NOT validated for yours. Copy it as a study reference?',
      loaded: 'Reference copied to My experiments. Adjust as needed and record results. No laser was operated.',
      unsupported: 'This initial catalog focuses on standard fiber and MOPA fiber. Settings are not extrapolated to UV or CO₂.',
      hypothesis: 'UNTESTED NEMRA HYPOTHESIS. Values for planning a test, not a verified recipe.',
      hypothesisConfirm: 'Untested hypothesis. Use representative scrap only and verify actual source limits. Copy to My experiments?',
      plastic: 'Identified plastic: the exact polymer (e.g. ABS, PA, PET or PC), additives/pigments and laser-marking suitability are still required. Absorption, thermal breakdown and fumes depend strongly on composition and wavelength. No safe generic fiber/MOPA preset exists: no numeric settings or copy action are offered. Do not process PVC, vinyl or unknown compositions; verify the material data sheet, compatibility and extraction first.',
      mode: 'Starting point type',
      failed: 'Could not show or copy the reference.'
    }
  };

  /* ======================================================================
   * BEHAVIOUR
   * ====================================================================== */

  const lab = window.NemraLab;
  const text = lab.textTable(TEXTS);
  const byId = function (id) { return document.getElementById(id); };

  // What is on screen now; rebuilt from scratch by every display run.
  const shown = { row: null, borrowed: false };

  function hasOwn(object, key) {
    return Object.prototype.hasOwnProperty.call(object, key);
  }

  function fill(template, watts, actual) {
    return template.split('{watts}').join(watts).split('{actual}').join(actual);
  }

  // ---- Machine profile --------------------------------------------------------

  /** The stored profile object, or null when it is missing or unreadable. */
  function readProfile() {
    const read = lab.store.readJson(PROFILE_KEY);
    if (read.state !== 'ok') return null;
    const value = read.value;
    if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
    return value;
  }

  /** A rated power the catalog can compare against: a positive finite number. */
  function usablePower(profile) {
    if (!profile || !hasOwn(profile, 'power')) return null;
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

  function setText(element, value) {
    if (element) element.textContent = value;
  }

  function labelFor(id) {
    return document.querySelector('label[for="' + id + '"]');
  }

  // Headings, labels, goal options and the Apply button name their text in
  // data-mat; the material options are named by their values.
  function labelPanel() {
    const panel = byId('materialLab');
    if (panel) {
      panel.querySelectorAll('[data-mat]').forEach(function (element) {
        const key = element.getAttribute('data-mat');
        if (hasOwn(TEXTS.es, key)) element.textContent = text(key);
      });
    }
    const language = lab.currentLanguage();
    const materialSelect = byId('matSelect');
    if (materialSelect) {
      Array.prototype.forEach.call(materialSelect.options, function (option) {
        if (hasOwn(MATERIALS, option.value)) option.textContent = MATERIALS[option.value][language];
      });
    }
    setText(labelFor(MODE_ID), text('mode'));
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
    link.textContent = text('source') + ': ' + row.ref;
    link.href = row.url;
    link.target = '_blank';
    link.rel = 'noopener noreferrer';
    link.style.color = LINK_COLOUR;
    p.appendChild(link);
    box.appendChild(p);
  }

  function valueLine(row, line) {
    const unit = line.unit ? ' ' + line.unit : '';
    return text(line.label) + ': ' + lab.formatNumber(row[line.field]) + unit;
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

  function render() {
    labelPanel();
    const box = byId('matResult');
    const profile = readProfile();
    shown.row = null;
    shown.borrowed = false;
    setButtons(false, false);
    if (!box) return;
    box.textContent = '';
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
    if (row.kind === 'hypothesis') headline.textContent = text('hypothesis');
    else if (borrowed) headline.textContent = fill(text('analog'), lab.formatNumber(row.watts), lab.formatNumber(power));
    else headline.textContent = text('match');

    if (row.rationale) paragraph(box, row.rationale[lab.currentLanguage()]);
    VALUE_LINES.forEach(function (line) {
      if (row[line.field] !== null) paragraph(box, valueLine(row, line));
    });
    sourceLink(box, row);

    shown.row = row;
    shown.borrowed = borrowed;
    setButtons(true, true);
  }

  // ---- Apply -------------------------------------------------------------------------

  function confirmed(message) {
    return window.confirm(message) === true;
  }

  function setField(id, value) {
    const field = byId(id);
    if (field) field.value = value;
  }

  function observationText(row, borrowed) {
    const language = lab.currentLanguage();
    let last = text('match');
    if (borrowed) {
      // The wattage is read again now: the user may have saved a new profile.
      const power = usablePower(readProfile());
      last = fill(text('analog'), lab.formatNumber(row.watts), power === null ? '?' : lab.formatNumber(power));
    }
    return [
      text('source') + ': ' + row.ref,
      row.url,
      row.rationale ? row.rationale[language] : '',
      last
    ].join('\n');
  }

  function apply() {
    const row = shown.row;
    const borrowed = shown.borrowed;
    if (!row) return;
    if (row.kind === 'hypothesis' && !confirmed(text('hypothesisConfirm'))) return;
    if (borrowed && !confirmed(text('confirm'))) return;

    setField('expMaterial', MATERIALS[row.material][lab.currentLanguage()]);
    setField('expGoal', text(row.goal));
    FORM_VALUES.forEach(function (entry) {
      const value = row[entry.field];
      setField(entry.id, value === null ? '' : lab.formatNumber(value));
    });
    setField('expObservation', observationText(row, borrowed));
    lab.showStatus(byId('expStatus'), text('loaded'), 'ok');
    const form = byId('expForm');
    if (form && typeof form.scrollIntoView === 'function') {
      form.scrollIntoView({ behavior: 'smooth', block: 'start' });
    }
  }

  // ---- Failures -------------------------------------------------------------------------

  function reportFailure(error) {
    const box = byId('matResult');
    if (!box) return;
    const detail = (error && (error.name || error.message)) || 'ERROR';
    box.textContent = '';
    paragraph(box, text('failed') + ' [CATALOG: ' + detail + ']', 'error');
  }

  /** Wraps a handler so that no exception ever reaches the user. */
  function guarded(handler) {
    return function () {
      try {
        handler();
      } catch (error) {
        try { reportFailure(error); } catch (ignored) { /* nothing left to tell */ }
      }
    };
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
    const select = document.createElement('select');
    select.id = MODE_ID;
    select.setAttribute('style', MODE_STYLE);
    MODE_OPTIONS.forEach(function (entry) {
      const option = document.createElement('option');
      option.value = entry.value;
      option.textContent = entry.label;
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

  function start() {
    const redraw = guarded(render);
    resetToDefault('matSelect');
    resetToDefault('matTarget');
    const mode = createModeSelector();
    if (mode) mode.addEventListener('change', redraw);
    listen('matSelect', 'change', redraw);
    listen('matTarget', 'change', redraw);
    listen('matConsult', 'click', redraw);
    listen('matApply', 'click', guarded(apply));
    lab.onLanguageChange(redraw);
    // Caught on the way down, drawn once the machine module's own submit
    // handling (and its write of the profile) has finished.
    document.addEventListener('submit', function (event) {
      if (event.target && event.target.id === 'machineForm') setTimeout(redraw, 0);
    }, true);
    redraw();
  }

  guarded(start)();
})();
