/* Grid-result journal: records a rating and notes for each cell of the grid
 * that was generated last, keyed by the grid's content so that generating the
 * same grid again brings its results back; refines around a chosen cell and
 * exports every saved result. It never deletes a result and never overwrites
 * a stored list it cannot read.
 *
 * Publishes nothing. Sends nothing of its own (the owner announces each
 * write; NemraNotebook.stage sends `nemra:form-staged`). Listens to:
 * `nemra:grid-generated`, `nemra:grid-selected`, the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  const EXPORT_FILE = 'nemra-resultados-cuadricula.json';
  const RATINGS = Lab.RATINGS;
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
      saved: 'Resultado guardado en esta computadora.',
      failed: 'No se pudo guardar. Exporta los resultados y revisa el almacenamiento.',
      refined: 'Nueva cuadrícula centrada en la celda {cell} ({power}% · {speed}\u00A0mm/s) de la anterior; variaciones reducidas a la mitad. «Volver a la cuadrícula de origen» la recupera.',
      refinedFrom: 'refinada desde la celda {cell} ({power}% · {speed}\u00A0mm/s)',
      back: 'Volver a la cuadrícula de origen',
      backDone: 'De vuelta en la cuadrícula de origen; sus resultados guardados vuelven con ella.',
      exported: 'Resultados preparados para descargar.',
      savedCells: 'Celdas registradas',
      ask: 'Genera una cuadrícula antes de registrar resultados.',
      refineFail: 'No se puede refinar con estos valores. Ajusta la variación manualmente.',
      name: 'Cuadrícula',
      unknown: 'Sin indicar',
      // The ratings as marked on a grid cell: soft hyphens let a narrow
      // button break a long word where it reads well.
      markPending: 'Sin probar',
      markGood: 'Prome\u00ADtedor',
      markBad: 'No satis\u00ADfactorio',
      markUncertain: 'Incon\u00ADcluso',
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
      saved: 'Result saved on this computer.',
      failed: 'Could not save. Export results and check storage.',
      refined: 'New grid centered on cell {cell} ({power}% · {speed}\u00A0mm/s) of the previous one; increments halved. “Back to the grid it came from” brings that one back.',
      refinedFrom: 'refined from cell {cell} ({power}% · {speed}\u00A0mm/s)',
      back: 'Back to the grid it came from',
      backDone: 'Back on the grid it came from; its saved results come back with it.',
      exported: 'Results ready to download.',
      savedCells: 'Recorded cells',
      ask: 'Generate a grid first.',
      refineFail: 'Cannot refine with these values. Adjust increments manually.',
      name: 'Grid',
      unknown: 'Not specified',
      markPending: 'Not tested',
      markGood: 'Promising',
      markBad: 'Unsatis\u00ADfactory',
      markUncertain: 'Incon\u00ADclusive',
      exportFailed: 'Could not prepare the results download.',
      unexpected: 'The results action could not be completed.'
    }
  };
  const text = Lab.textTable(TEXTS);

  /** The grid of the last nemra:grid-generated event; its stored results, as
   *  the list was last read or written: the first row of each cell and how
   *  many rows it has in all; generations so far; the grids that refines
   *  came from, the latest last (kept until the page closes); what the
   *  generation under way was asked for by this journal. */
  const state = {
    active: null, results: { cells: new Map(), count: 0 }, generations: 0, origins: [], asking: null
  };

  function byId(id) {
    return document.getElementById(id);
  }

  function isRecord(value) {
    return value !== null && typeof value === 'object' && !Array.isArray(value);
  }

  const status = byId('reviewStatus');

  function showStatus(key, kind) {
    Lab.showStatus(status, text(key), kind);
  }

  // ---- Grid identity ----------------------------------------------------------
  // Identities are compared as texts, including identities stored long ago or
  // restored from a backup, so their serialisation is fixed here rather than
  // left to the engine: only the quotation mark, the reverse solidus and
  // U+0000–U+001F are escaped; everything else, a lone surrogate included, is
  // written as itself (JSON.stringify would escape the lone surrogate). The
  // stored list and the export are the engine's JSON: they hold the identity
  // as a string value, which reads back the same either way.

  const SHORT_ESCAPES = { '"': '\\"', '\\': '\\\\', '\b': '\\b', '\t': '\\t', '\n': '\\n', '\f': '\\f', '\r': '\\r' };

  function quote(value) {
    return '"' + value.replace(/["\\\u0000-\u001f]/g, function (character) {
      return SHORT_ESCAPES[character] || '\\u' + character.charCodeAt(0).toString(16).padStart(4, '0');
    }) + '"';
  }

  /** Compact JSON of texts, lists and objects of them: all an identity holds. */
  function compact(value) {
    if (typeof value === 'string') return quote(value);
    if (Array.isArray(value)) return '[' + value.map(compact).join(',') + ']';
    return '{' + Object.keys(value).map(function (name) {
      return quote(name) + ':' + compact(value[name]);
    }).join(',') + '}';
  }

  function gridKey(machine, material, goal, cells) {
    return compact({
      machine: machine,
      material: material,
      goal: goal,
      cells: cells.map(function (cell) { return { id: cell.id, power: cell.power, speed: cell.speed }; })
    });
  }

  function machineName() {
    const profile = Lab.records.machine.profile().profile;
    return profile && typeof profile.name === 'string' ? profile.name : '';
  }

  // ---- Stored results ---------------------------------------------------------

  /** The stored list, read once per operation through its owner, which
   *  keeps it parsed while it stands. → { ok, value, code, detail } */
  function readList() {
    return Lab.records.gridResults.read();
  }

  /** A grid's results, in one pass over the list. */
  function resultsOf(list, key) {
    const results = { cells: new Map(), count: 0 };
    for (let i = 0; i < list.length; i += 1) {
      const row = list[i];
      if (!isRecord(row) || row.grid_key !== key) continue;
      results.count += 1;
      if (!results.cells.has(row.cell_id)) results.cells.set(row.cell_id, row);
    }
    return results;
  }

  // ---- Exact decimals for refine -----------------------------------------
  // Half steps and range checks are exact, so that a refine never fails or
  // passes because of binary rounding.

  const decimal = Lab.decimal;
  const ZERO = decimal.read('0');
  const HUNDRED = decimal.read('100');

  function addSigned(a, b, sign) {
    return decimal.add(a, sign < 0 ? decimal.negate(b) : b);
  }

  /** Half of a step field; an empty field counts as 0, a non-number as null. */
  function halfStep(id) {
    const raw = Lab.fieldValue(id);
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

  /** The cell a save or refine acts on; without a grid, asks for one. */
  function cellToActOn() {
    if (!state.active) showStatus('ask', 'error');
    return selectedCell();
  }

  function refreshSummary() {
    const summary = byId('reviewSummary');
    if (summary) summary.textContent = text('savedCells') + ': ' + state.results.count + '/9';
  }

  function loadCell() {
    const cell = selectedCell();
    const row = cell ? state.results.cells.get(cell.id) || null : null;
    const rating = byId('reviewRating');
    const notes = byId('reviewNotes');
    if (rating) rating.value = row && RATINGS.indexOf(row.rating) !== -1 ? row.rating : 'pending';
    if (notes) notes.value = row && typeof row.notes === 'string' ? row.notes : '';
    refreshSummary();
  }

  function showOrUnknown(value) {
    return value.trim() === '' ? text('unknown') : value;
  }

  function cellWords(cell) {
    return { cell: cell.id, power: cell.power, speed: cell.speed };
  }

  function refreshGridName() {
    const line = byId('reviewGridName');
    if (!line || !state.active) return;
    let words = text('name') + ': ' + showOrUnknown(state.active.material) + ' · ' + showOrUnknown(state.active.goal);
    if (state.active.from) words += ' · ' + text('refinedFrom', cellWords(state.active.from));
    line.textContent = words;
  }

  function refreshBack() {
    const back = byId('reviewBack');
    if (back) back.hidden = state.origins.length === 0;
  }

  function fillCellOptions(cells) {
    const select = byId('reviewCell');
    if (!select) return;
    select.replaceChildren.apply(select, cells.map(function (cell) {
      const option = document.createElement('option');
      option.value = cell.id;
      option.textContent = cell.id + ' · ' + cell.power + '% / ' + Lab.quantity(cell.speed, 'mm/s');
      return option;
    }));
    select.value = cells.length ? cells[0].id : '';
  }

  // ---- Marks on the drawn grid ------------------------------------------------
  // The generator owns the table and redraws it on every generation and cell
  // press; the ratings are this journal's, so it marks the generator's cell
  // buttons after each of those and after each save.

  const MARK_PREFIX = 'grid-rated-';

  function markCells() {
    const output = byId('gridOutput');
    if (!output || !state.active) return;
    output.querySelectorAll('button[data-cell]').forEach(function (button) {
      const id = button.getAttribute('data-cell');
      const row = state.results.cells.get(id);
      const rating = row && RATINGS.indexOf(row.rating) !== -1 ? row.rating : null;
      RATINGS.forEach(function (name) { button.classList.remove(MARK_PREFIX + name); });
      const old = button.querySelector('.grid-mark');
      if (old) old.remove();
      if (!rating || !state.active.cells.some(function (cell) { return cell.id === id; })) return;
      button.classList.add(MARK_PREFIX + rating);
      const mark = document.createElement('span');
      mark.className = 'grid-mark grid-mark-' + rating;
      mark.textContent = text('mark' + rating.charAt(0).toUpperCase() + rating.slice(1));
      button.appendChild(mark);
    });
  }

  function relabel() {
    Lab.relabel('results', text);
    refreshGridName();
    refreshSummary();
    markCells();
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
    const key = gridKey(machineName(), material, goal, cells);
    const asked = state.asking;
    // A grid the user made afresh came from no other: the way back ends.
    if (!asked) state.origins = [];
    state.active = {
      key: key, cells: cells, material: material, goal: goal,
      source: typeof detail.source === 'string' ? detail.source : '',
      from: asked ? asked.from : null
    };
    state.generations += 1;
    refreshBack();
    // A list that cannot be read shows as empty; save refuses to replace it.
    const read = readList();
    state.results = read.ok ? resultsOf(read.value, key) : resultsOf([], key);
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
    markCells();
  }

  // ---- Save -----------------------------------------------------------------

  function chosenRating() {
    const rating = byId('reviewRating');
    const value = rating ? rating.value : 'pending';
    return RATINGS.indexOf(value) !== -1 ? value : 'pending';
  }

  function save() {
    const cell = cellToActOn();
    if (!cell) return;
    const entry = {
      grid_key: state.active.key,
      cell_id: cell.id,
      power_percent: Number(cell.power),
      speed_mm_s: Number(cell.speed),
      material: state.active.material,
      goal: state.active.goal,
      rating: chosenRating(),
      notes: Lab.fieldText('reviewNotes'),
      updated_at: Lab.timestamp(),
      validation: 'user_observation_unverified'
    };
    // The cell's earlier result gives way to this one.
    const written = Lab.records.gridResults.update(function (stored) {
      return stored.filter(function (row) {
        return !(isRecord(row) && row.grid_key === entry.grid_key && row.cell_id === entry.cell_id);
      }).concat([entry]);
    });
    if (!written.ok) {
      Lab.showStatus(status, Lab.coded(text('failed'), written.code, written.detail), 'error');
      return;
    }
    state.results = resultsOf(written.value, entry.grid_key);
    Lab.showStatus(status, Lab.withStorageWarning(text('saved')), 'lab-muted');
    refreshSummary();
    markCells();
  }

  // ---- Refine ---------------------------------------------------------------

  const POWER = Lab.PARAM_BY_NAME.power_percent;
  const SPEED = Lab.PARAM_BY_NAME.speed_mm_s;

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

  /** Asks the generator for a grid, as its own button does, marked as
   *  asked by this journal with `asked`; true when a grid was built. */
  function generateAsked(asked) {
    const generations = state.generations;
    const generate = byId('gridGenerate');
    state.asking = asked;
    try {
      if (generate) generate.click();
    } finally {
      state.asking = null;
    }
    // The generator reports its own refusal; only a grid that was really
    // built may be announced.
    return state.generations !== generations;
  }

  function showGrid() {
    const output = byId('gridOutput');
    if (output && typeof output.scrollIntoView === 'function') {
      output.scrollIntoView({ behavior: 'smooth', block: 'start' });
    }
  }

  function refine() {
    const cell = cellToActOn();
    if (!cell) return;
    const steps = refineSteps(cell);
    if (!steps) {
      showStatus('refineFail', 'error');
      return;
    }
    const parent = state.active;
    const values = {};
    values[POWER.name] = cell.power;
    values[SPEED.name] = cell.speed;
    if (!window.NemraNotebook.stage(values, 'refine').ok) return;
    Lab.setField('gridPowerStep', decimal.format(steps.power));
    Lab.setField('gridSpeedStep', decimal.format(steps.speed));
    const origins = state.origins;
    if (!generateAsked({ from: cell })) return;
    state.origins = origins.concat([parent]);
    refreshBack();
    Lab.showStatus(status, text('refined', cellWords(cell)), 'lab-muted');
    showGrid();
  }

  // The generator's inputs of a grid, in the order of its snapshot.
  const STEP_FIELDS = ['gridPowerStep', 'gridSpeedStep'];

  /** Makes the grid the last refine came from again: the form gets back the
   *  material, goal, power, speed and steps it was generated from, so it is
   *  the same grid, and its saved results come back with it. */
  function back() {
    if (state.origins.length === 0) return;
    const parent = state.origins[state.origins.length - 1];
    const source = parent.source.split('|');
    if (source.length !== 2 + STEP_FIELDS.length) return;
    const values = { material: parent.material, goal: parent.goal };
    values[POWER.name] = source[0];
    values[SPEED.name] = source[1];
    if (!window.NemraNotebook.stage(values, 'refine-back').ok) return;
    STEP_FIELDS.forEach(function (id, i) { Lab.setField(id, source[2 + i]); });
    const rest = state.origins.slice(0, -1);
    if (!generateAsked({ from: parent.from })) return;
    state.origins = rest;
    refreshBack();
    showStatus('backDone', 'lab-muted');
    showGrid();
  }

  // ---- Export ---------------------------------------------------------------

  function exportResults() {
    const read = readList();
    const exported = {
      schema: 'nemra.ezcad2.grid.results',
      version: 1,
      exported_at: Lab.timestamp(),
      records: read.ok ? read.value : []
    };
    if (Lab.exportJson(exported, EXPORT_FILE)) showStatus('exported', 'lab-muted');
    else showStatus('exportFailed', 'error');
  }

  // ---- Start ----------------------------------------------------------------

  function safe(action) {
    return Lab.guard(status, 'REVIEW_ERROR', action, function () { return text('unexpected'); });
  }

  function listen(id, type, action) {
    const element = byId(id);
    if (element) element.addEventListener(type, safe(action));
  }

  function start() {
    document.addEventListener('nemra:grid-generated', safe(onGridGenerated));
    document.addEventListener('nemra:grid-selected', safe(onGridSelected));
    listen('reviewCell', 'change', loadCell);
    listen('reviewSave', 'click', save);
    listen('reviewRefine', 'click', refine);
    listen('reviewBack', 'click', back);
    listen('reviewExport', 'click', exportResults);
    Lab.onLanguageChange(safe(relabel));
    relabel();
  }

  start();
})();
