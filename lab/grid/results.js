/* Grid-result journal: records a rating and notes for each cell of the grid
 * that was generated last, keyed by the grid's content so that generating the
 * same grid again brings its results back; refines around a chosen cell and
 * exports every saved result. It never deletes a result and never overwrites
 * a stored list it cannot read. */
(function () {
  'use strict';

  const lab = window.NemraLab;

  const RESULTS_KEY = 'nemra.ezcad2.grid.results.v1';
  const MACHINE_KEY = 'nemra.ezcad2.machine.v1';
  const EXPORT_FILE = 'nemra-resultados-cuadricula.json';
  const RATINGS = ['pending', 'good', 'bad', 'uncertain'];
  const STEP_DECIMALS = 5;

  const TEXTS = {
    es: {
      heading: 'Resultados por celda',
      intro: 'Elige una celda, anota qué ocurrió y guarda. Puedes generar otra cuadrícula más fina desde ella.',
      cell: 'Celda',
      rating: 'Resultado observado',
      pending: 'Sin probar',
      good: 'Prometedor',
      bad: 'No satisfactorio',
      uncertain: 'Inconcluso',
      notes: 'Observaciones de esta celda',
      notesPh: 'Ej. borde limpio, relleno irregular',
      save: 'Guardar resultado de celda',
      refine: 'Refinar alrededor de esta celda',
      export: 'Exportar resultados JSON',
      ready: 'Registra resultados de cada celda. La cuadrícula actual queda identificada para recuperarlos.',
      saved: 'Resultado guardado en este navegador.',
      failed: 'No se pudo guardar. Exporta los resultados y revisa el almacenamiento.',
      refined: 'Nueva cuadrícula centrada en la celda elegida; variaciones reducidas a la mitad.',
      exported: 'Resultados preparados para descargar.',
      savedCells: 'Celdas registradas',
      ask: 'Genera una cuadrícula antes de registrar resultados.',
      refineFail: 'No se puede refinar con estos valores. Ajusta la variación manualmente.',
      name: 'Cuadrícula',
      unknown: 'Sin indicar',
      exportFailed: 'No se pudo preparar la descarga de los resultados.',
      unexpected: 'No se pudo completar la acción en los resultados.'
    },
    en: {
      heading: 'Results by cell',
      intro: 'Choose a cell, record the outcome and save. You can make a finer grid around that cell.',
      cell: 'Cell',
      rating: 'Observed result',
      pending: 'Not tested',
      good: 'Promising',
      bad: 'Unsatisfactory',
      uncertain: 'Inconclusive',
      notes: 'Notes for this cell',
      notesPh: 'E.g. clean edge, uneven fill',
      save: 'Save cell result',
      refine: 'Refine around this cell',
      export: 'Export results JSON',
      ready: 'Record each cell result. This grid is identified for retrieval.',
      saved: 'Result saved in this browser.',
      failed: 'Could not save. Export results and check storage.',
      refined: 'New grid centered on the selected cell; increments halved.',
      exported: 'Results ready to download.',
      savedCells: 'Recorded cells',
      ask: 'Generate a grid first.',
      refineFail: 'Cannot refine with these values. Adjust increments manually.',
      name: 'Grid',
      unknown: 'Not specified',
      exportFailed: 'Could not prepare the results download.',
      unexpected: 'The results action could not be completed.'
    }
  };
  const text = lab.textTable(TEXTS);

  /** The grid of the last nemra:grid-generated event, and the stored list as last read. */
  const state = { active: null, rows: [], generations: 0 };

  function byId(id) {
    return document.getElementById(id);
  }

  function isRecord(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  function showStatus(key, kind, detail) {
    lab.showStatus(byId('reviewStatus'), text(key) + (detail ? ' ' + detail : ''), kind);
  }

  // ---- JSON text ------------------------------------------------------------
  // Grid identities are compared as texts, including identities stored long
  // ago or restored from a backup, so the serialisation is fixed here rather
  // than left to the engine: only the quotation mark, the reverse solidus and
  // U+0000–U+001F are escaped; everything else, a lone surrogate included, is
  // written as itself (JSON.stringify would escape the lone surrogate).

  const SHORT_ESCAPES = { '"': '\\"', '\\': '\\\\', '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r' };

  function quote(value) {
    return '"' + value.replace(/["\\\u0000-\u001f]/g, function (character) {
      return SHORT_ESCAPES[character] || '\\u' + character.charCodeAt(0).toString(16).padStart(4, '0');
    }) + '"';
  }

  /** JSON text of a parsed document; `indent` '' gives the compact form. */
  function serialize(value, indent, depth) {
    const level = depth || 0;
    if (value === null) return 'null';
    if (typeof value === 'string') return quote(value);
    if (typeof value === 'number') return Number.isFinite(value) ? JSON.stringify(value) : 'null';
    if (typeof value === 'boolean') return value ? 'true' : 'false';
    if (typeof value !== 'object') return undefined;
    const inner = indent ? '\n' + indent.repeat(level + 1) : '';
    const outer = indent ? '\n' + indent.repeat(level) : '';
    const colon = indent ? ': ' : ':';
    let items;
    if (Array.isArray(value)) {
      items = value.map(function (item) {
        const written = serialize(item, indent, level + 1);
        return written === undefined ? 'null' : written;
      });
      return items.length ? '[' + inner + items.join(',' + inner) + outer + ']' : '[]';
    }
    items = [];
    Object.keys(value).forEach(function (name) {
      const written = serialize(value[name], indent, level + 1);
      if (written !== undefined) items.push(quote(name) + colon + written);
    });
    return items.length ? '{' + inner + items.join(',' + inner) + outer + '}' : '{}';
  }

  function compact(value) {
    return serialize(value, '', 0);
  }

  // ---- Stored documents -----------------------------------------------------

  /** The stored result list. An unreadable or non-list document reads as an
   *  empty list with ok false, so that nothing is ever written over it. */
  function readList() {
    const read = lab.store.readJson(RESULTS_KEY);
    if (read.state === 'absent') return { ok: true, list: [] };
    if (read.state === 'ok' && Array.isArray(read.value)) return { ok: true, list: read.value };
    if (read.state === 'ok') return { ok: false, list: [], code: 'NOT_A_LIST', detail: read.value === null ? 'null' : typeof read.value };
    return { ok: false, list: [], code: read.code, detail: read.detail };
  }

  function machineName() {
    const read = lab.store.readJson(MACHINE_KEY);
    if (read.state !== 'ok' || !isRecord(read.value)) return '';
    return typeof read.value.name === 'string' ? read.value.name : '';
  }

  function gridKey(machine, material, goal, cells) {
    return compact({
      machine: machine,
      material: material,
      goal: goal,
      cells: cells.map(function (cell) { return { id: cell.id, power: cell.power, speed: cell.speed }; })
    });
  }

  // ---- Exact decimals for refine -----------------------------------------
  // Half steps and range checks are exact, so that a refine never fails or
  // passes because of binary rounding.

  const decimal = lab.decimal;
  const ZERO = decimal.read('0');
  const HUNDRED = decimal.read('100');

  function addSigned(a, b, sign) {
    return decimal.add(a, sign < 0 ? decimal.negate(b) : b);
  }

  /** Half of a step field; an empty field counts as 0, a non-number as null. */
  function halfStep(id) {
    const field = byId(id);
    const raw = field ? String(field.value) : '';
    if (raw.trim() === '') return ZERO;
    const step = decimal.read(raw);
    return step === null ? null : decimal.half(step);
  }

  function fitsAround(power, speed, powerHalf, speedHalf) {
    return decimal.compare(powerHalf, ZERO) > 0 && decimal.compare(speedHalf, ZERO) > 0 &&
      decimal.compare(addSigned(power, powerHalf, -1), ZERO) >= 0 &&
      decimal.compare(addSigned(power, powerHalf, 1), HUNDRED) <= 0 &&
      decimal.compare(addSigned(speed, speedHalf, -1), ZERO) > 0;
  }

  // ---- Display --------------------------------------------------------------

  function selectedCell() {
    if (!state.active) return null;
    const select = byId('reviewCell');
    const id = select ? select.value : '';
    return state.active.cells.find(function (cell) { return cell.id === id; }) || null;
  }

  function findRow(key, cellId) {
    return state.rows.find(function (row) {
      return isRecord(row) && row.grid_key === key && row.cell_id === cellId;
    }) || null;
  }

  function refreshSummary() {
    const summary = byId('reviewSummary');
    if (!summary) return;
    const key = state.active ? state.active.key : null;
    const count = key === null ? 0 : state.rows.filter(function (row) {
      return isRecord(row) && row.grid_key === key;
    }).length;
    summary.textContent = text('savedCells') + ': ' + count + '/9';
  }

  function loadCell() {
    const cell = selectedCell();
    const row = cell ? findRow(state.active.key, cell.id) : null;
    const rating = byId('reviewRating');
    const notes = byId('reviewNotes');
    if (rating) rating.value = row && RATINGS.indexOf(row.rating) !== -1 ? row.rating : 'pending';
    if (notes) notes.value = row && typeof row.notes === 'string' ? row.notes : '';
    refreshSummary();
  }

  function showOrUnknown(value) {
    return value.trim() === '' ? text('unknown') : value;
  }

  function refreshGridName() {
    const line = byId('reviewGridName');
    if (!line || !state.active) return;
    line.textContent = text('name') + ': ' + showOrUnknown(state.active.material) + ' · ' + showOrUnknown(state.active.goal);
  }

  function fillCellOptions(cells) {
    const select = byId('reviewCell');
    if (!select) return;
    select.replaceChildren.apply(select, cells.map(function (cell) {
      const option = document.createElement('option');
      option.value = cell.id;
      option.textContent = cell.id + ' · ' + cell.power + '% / ' + cell.speed + ' mm/s';
      return option;
    }));
    select.value = cells.length ? cells[0].id : '';
  }

  function relabel() {
    document.querySelectorAll('[data-review]').forEach(function (node) {
      const key = node.getAttribute('data-review');
      if (Object.prototype.hasOwnProperty.call(TEXTS.es, key)) node.textContent = text(key);
    });
    document.querySelectorAll('[data-review-placeholder]').forEach(function (node) {
      const key = node.getAttribute('data-review-placeholder');
      if (Object.prototype.hasOwnProperty.call(TEXTS.es, key)) node.setAttribute('placeholder', text(key));
    });
    const rating = byId('reviewRating');
    if (rating) {
      Array.prototype.forEach.call(rating.options, function (option) {
        if (RATINGS.indexOf(option.value) !== -1) option.textContent = text(option.value);
      });
    }
    refreshGridName();
    refreshSummary();
  }

  // ---- Events of the generator ----------------------------------------------

  function readCells(cells) {
    if (!Array.isArray(cells) || cells.length !== 9) return null;
    return cells.map(function (cell) {
      return { id: String(cell.id), power: String(cell.power), speed: String(cell.speed) };
    });
  }

  function onGridGenerated(event) {
    const detail = event.detail || {};
    const cells = readCells(detail.cells);
    if (!cells) return;
    const material = String(detail.material === undefined ? '' : detail.material);
    const goal = String(detail.goal === undefined ? '' : detail.goal);
    state.active = { key: gridKey(machineName(), material, goal, cells), cells: cells, material: material, goal: goal };
    state.generations += 1;
    state.rows = readList().list;
    fillCellOptions(cells);
    const section = byId('gridReview');
    if (section) section.hidden = false;
    relabel();
    loadCell();
    showStatus('ready', 'lab-muted');
  }

  function onGridSelected(event) {
    if (!state.active) return;
    const id = event.detail && event.detail.id;
    if (!state.active.cells.some(function (cell) { return cell.id === id; })) return;
    const select = byId('reviewCell');
    if (select) select.value = id;
    loadCell();
  }

  // ---- Save -----------------------------------------------------------------

  function chosenRating() {
    const rating = byId('reviewRating');
    const value = rating ? rating.value : 'pending';
    return RATINGS.indexOf(value) !== -1 ? value : 'pending';
  }

  function save() {
    if (!state.active) {
      showStatus('ask', 'error');
      return;
    }
    const cell = selectedCell();
    if (!cell) return;
    const notes = byId('reviewNotes');
    const entry = {
      grid_key: state.active.key,
      cell_id: cell.id,
      power_percent: Number(cell.power),
      speed_mm_s: Number(cell.speed),
      material: state.active.material,
      goal: state.active.goal,
      rating: chosenRating(),
      notes: notes ? notes.value.trim() : '',
      updated_at: lab.timestamp(),
      validation: 'user_observation_unverified'
    };
    const read = readList();
    if (!read.ok) {
      showStatus('failed', 'error', '[' + read.code + ': ' + read.detail + ']');
      return;
    }
    const list = read.list.filter(function (row) {
      return !(isRecord(row) && row.grid_key === entry.grid_key && row.cell_id === entry.cell_id);
    });
    list.push(entry);
    const written = lab.store.writeText(RESULTS_KEY, compact(list));
    if (!written.ok) {
      showStatus('failed', 'error', '[STORAGE_WRITE: ' + written.name + ']');
      return;
    }
    state.rows = list;
    showStatus('saved', 'lab-muted');
    refreshSummary();
  }

  // ---- Refine ---------------------------------------------------------------

  function setField(id, value) {
    const field = byId(id);
    if (field) field.value = value;
  }

  /** The rounded half steps around `cell`, or null when no finer grid fits.
   *  The rounded values are checked too: they are what the generator gets,
   *  and a refine must never write inputs that the generator then rejects. */
  function refineSteps(cell) {
    const power = decimal.read(cell.power);
    const speed = decimal.read(cell.speed);
    const powerHalf = halfStep('gridPowerStep');
    const speedHalf = halfStep('gridSpeedStep');
    if (!power || !speed || !powerHalf || !speedHalf) return null;
    if (!fitsAround(power, speed, powerHalf, speedHalf)) return null;
    const rounded = { power: decimal.round(powerHalf, STEP_DECIMALS), speed: decimal.round(speedHalf, STEP_DECIMALS) };
    return fitsAround(power, speed, rounded.power, rounded.speed) ? rounded : null;
  }

  function refine() {
    if (!state.active) {
      showStatus('ask', 'error');
      return;
    }
    const cell = selectedCell();
    if (!cell) return;
    const steps = refineSteps(cell);
    if (!steps) {
      showStatus('refineFail', 'error');
      return;
    }
    setField('expPower', cell.power);
    setField('expSpeed', cell.speed);
    setField('gridPowerStep', decimal.format(steps.power));
    setField('gridSpeedStep', decimal.format(steps.speed));
    const generations = state.generations;
    const generate = byId('gridGenerate');
    if (generate) generate.click();
    // The generator reports its own refusal; only a grid that was really
    // built may be announced as refined.
    if (state.generations === generations) return;
    showStatus('refined', 'lab-muted');
    const output = byId('gridOutput');
    if (output && typeof output.scrollIntoView === 'function') {
      output.scrollIntoView({ behavior: 'smooth', block: 'start' });
    }
  }

  // ---- Export ---------------------------------------------------------------

  function exportResults() {
    const documentToExport = {
      schema: 'nemra.ezcad2.grid.results',
      version: 1,
      exported_at: lab.timestamp(),
      records: readList().list
    };
    if (!lab.offerDownload(serialize(documentToExport, '  ', 0), EXPORT_FILE, 'application/json')) {
      showStatus('exportFailed', 'error');
      return;
    }
    showStatus('exported', 'lab-muted');
  }

  // ---- Start ----------------------------------------------------------------

  function guarded(action) {
    return function (event) {
      try {
        action(event);
      } catch (error) {
        showStatus('unexpected', 'error', '[REVIEW_ERROR: ' + ((error && error.name) || 'ERROR') + ']');
      }
    };
  }

  function listen(id, type, action) {
    const element = byId(id);
    if (element) element.addEventListener(type, guarded(action));
  }

  function start() {
    document.addEventListener('nemra:grid-generated', guarded(onGridGenerated));
    document.addEventListener('nemra:grid-selected', guarded(onGridSelected));
    listen('reviewCell', 'change', loadCell);
    listen('reviewSave', 'click', save);
    listen('reviewRefine', 'click', refine);
    listen('reviewExport', 'click', exportResults);
    lab.onLanguageChange(guarded(relabel));
    relabel();
  }

  start();
})();
