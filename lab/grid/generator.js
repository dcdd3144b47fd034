/* Grid generator: turns the planned test in the experiment form into a 3 × 3
 * power/speed grid, copies a pressed cell back into the form, exports the grid
 * as CSV and announces new grids and selected cells to the result journal.
 * Nothing of the grid is stored; a reload starts with no grid.
 *
 * Publishes nothing. Sends: `nemra:grid-generated` { cells, material,
 * goal, source }, `nemra:grid-selected` { id }. Listens to its own
 * controls and the language; it reads the form through
 * NemraNotebook.values. */
(function () {
  'use strict';

  const Lab = window.NemraLab;

  const TEXTS = {
    es: {
      title: 'Cuadrícula experimental',
      howTitle: '¿Cómo preparar una cuadrícula?',
      how1: 'En «Mis pruebas», escribe primero una potencia y velocidad de partida, o cárgalas desde Materiales.',
      how2: 'Vuelve aquí, ajusta las variaciones y pulsa «Generar cuadrícula 3 × 3».',
      how3: 'Selecciona una celda para enviarla a «Mis pruebas» o exporta el CSV. Usa muestras de descarte.',
      intro: 'Toma potencia y velocidad de Mis pruebas, crea nueve combinaciones y selecciona una celda para ensayarla. Este Lab no controla EZCAD2.',
      safety: 'Prueba primero en material de desecho representativo, nunca sobre una pieza terminada. Utiliza protección y extracción adecuadas. Los números no garantizan resultados ni certifican seguridad.',
      pstep: 'Variación de potencia (puntos porcentuales)',
      sstep: 'Variación de velocidad (mm/s)',
      generate: 'Generar cuadrícula 3 × 3',
      export: 'Exportar cuadrícula CSV',
      caption: 'Tabla para planear pruebas. No simula el resultado físico ni genera archivos ejecutables para EZCAD2.',
      need: 'Primero introduce potencia (%) y velocidad (mm/s) en Mis pruebas; puedes partir de una referencia del catálogo.',
      invalid: 'Comprueba los valores y las variaciones. Las nueve potencias deben estar entre 0 y 100%, y todas las velocidades deben ser mayores que cero.',
      ready: 'Cuadrícula generada. Pulsa una celda para copiar sus dos variables al formulario de pruebas.',
      selected: 'Celda seleccionada. Se actualizaron potencia y velocidad en Mis pruebas; los demás parámetros se conservaron.',
      stale: 'Modificaste los valores de partida; vuelve a generar la cuadrícula antes de usarla.',
      power: 'Potencia',
      speed: 'Velocidad',
      file: 'nemra-cuadricula-prueba.csv',
      exportFailed: 'No se pudo preparar la descarga del CSV.',
      unexpected: 'No se pudo completar la acción en la cuadrícula.'
    },
    en: {
      title: 'Experimental test grid',
      howTitle: 'How to prepare a test grid',
      how1: 'In “My tests”, first enter a starting power and speed, or load them from Materials.',
      how2: 'Return here, set the increments, then select “Generate 3 × 3 grid”.',
      how3: 'Select a cell to copy its settings to “My tests”, or export CSV. Use scrap samples.',
      intro: 'Uses power and speed from My tests to create nine combinations. Select a cell to test it. This Lab does not control EZCAD2.',
      safety: 'Test first on representative scrap material, never a finished part. Use appropriate laser protection and fume extraction. These numbers do not guarantee a result or certify safety.',
      pstep: 'Power variation (percentage points)',
      sstep: 'Speed variation (mm/s)',
      generate: 'Generate 3 × 3 grid',
      export: 'Export grid CSV',
      caption: 'Test planning table. Does not simulate physical marking or generate executable EZCAD2 files.',
      need: 'First enter power (%) and speed (mm/s) in My tests. You can begin with a catalog reference.',
      invalid: 'Check the values and variations. All nine power settings must be between 0 and 100%, and all speeds must be above zero.',
      ready: 'Grid generated. Select a cell to copy its two variables to the test form.',
      selected: 'Cell selected. Power and speed were updated in My tests; all other settings were preserved.',
      stale: 'Starting values changed. Generate the grid again before using it.',
      power: 'Power',
      speed: 'Speed',
      file: 'nemra-test-grid.csv',
      exportFailed: 'Could not prepare the CSV download.',
      unexpected: 'The grid action could not be completed.'
    }
  };
  const text = Lab.textTable(TEXTS);

  // The grid varies these two; the others stand as the form gives them.
  const POWER = Lab.PARAM_BY_NAME.power_percent;
  const SPEED = Lab.PARAM_BY_NAME.speed_mm_s;
  const STEP_IDS = ['gridPowerStep', 'gridSpeedStep'];
  const CSV_COLUMNS = ['cell', 'material', 'goal'].concat(
    Lab.PARAMS.map(function (parameter) { return parameter.name; }), ['origin', 'status']);
  const CELL_DECIMALS = 4;

  const grid = { cells: [], selected: null, snapshot: null };

  function byId(id) {
    return document.getElementById(id);
  }

  // ---- Exact decimals -------------------------------------------------------
  // Cell values are sums of what the user typed, done in exact decimals so no
  // binary rounding reaches a cell (12.3 − 0.1 is 12.2, not 12.200000000000001).

  const decimal = Lab.decimal;
  const ZERO = decimal.read('0');
  const HUNDRED = decimal.read('100');

  // ---- Generation -----------------------------------------------------------

  /** The texts a grid is made from, as they stand: the form's power and
   *  speed (through the notebook), then this panel's two steps. */
  function sourceTexts() {
    const form = window.NemraNotebook.values();
    return [form[POWER.name], form[SPEED.name]].concat(STEP_IDS.map(Lab.fieldValue));
  }

  function takeSnapshot() {
    return sourceTexts().join('|');
  }

  function setExportEnabled(enabled) {
    const button = byId('gridExport');
    if (button) button.disabled = !enabled;
  }

  function showStatus(key, kind) {
    Lab.showStatus(byId('gridStatus'), text(key), kind);
  }

  function discardGrid() {
    grid.cells = [];
    grid.selected = null;
    grid.snapshot = null;
    const output = byId('gridOutput');
    if (output) output.replaceChildren();
    setExportEnabled(false);
  }

  /** Why the inputs cannot make a grid ('need' or 'invalid'), or the decimals. */
  function readInputs() {
    const raws = sourceTexts();
    if (raws.some(function (raw) { return raw.trim() === ''; })) return { problem: 'need' };
    const values = raws.map(decimal.read);
    if (values.some(function (value) { return value === null; })) return { problem: 'invalid' };
    const inputs = { power: values[0], speed: values[1], powerStep: values[2], speedStep: values[3] };
    return acceptable(inputs) ? { inputs: inputs } : { problem: 'invalid' };
  }

  /** The range rules, on the exact (unrounded) values. */
  function acceptable(inputs) {
    if (decimal.compare(inputs.powerStep, ZERO) <= 0 || decimal.compare(inputs.speedStep, ZERO) <= 0) return false;
    if (decimal.compare(decimal.add(inputs.power, decimal.negate(inputs.powerStep)), ZERO) < 0) return false;
    if (decimal.compare(decimal.add(inputs.power, inputs.powerStep), HUNDRED) > 0) return false;
    return decimal.compare(decimal.add(inputs.speed, decimal.negate(inputs.speedStep)), ZERO) > 0;
  }

  /** base + offset·step for offset −1, 0, 1, in the grid's number form. */
  function stepValue(base, step, offset) {
    const exact = offset === 0 ? base : decimal.add(base, offset < 0 ? decimal.negate(step) : step);
    return decimal.format(decimal.round(exact, CELL_DECIMALS));
  }

  function buildCells(inputs) {
    const cells = [];
    for (let row = 1; row <= 3; row += 1) {
      for (let column = 1; column <= 3; column += 1) {
        cells.push({
          id: row + '-' + column,
          power: stepValue(inputs.power, inputs.powerStep, row - 2),
          speed: stepValue(inputs.speed, inputs.speedStep, column - 2)
        });
      }
    }
    return cells;
  }

  function copyCells() {
    return grid.cells.map(function (cell) { return { id: cell.id, power: cell.power, speed: cell.speed }; });
  }

  function generate() {
    discardGrid();
    const read = readInputs();
    if (read.problem) {
      showStatus(read.problem, 'error');
      return;
    }
    grid.cells = buildCells(read.inputs);
    grid.snapshot = takeSnapshot();
    setExportEnabled(true);
    drawTable();
    showStatus('ready', 'lab-muted');
    Lab.emit('nemra:grid-generated', {
      cells: copyCells(),
      material: window.NemraNotebook.values().material,
      goal: window.NemraNotebook.values().goal,
      source: grid.snapshot
    });
  }

  // ---- Table ----------------------------------------------------------------

  function element(tag, content, attributes) {
    const node = document.createElement(tag);
    if (content !== undefined) node.textContent = content;
    Object.keys(attributes || {}).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    return node;
  }

  function cornerText() {
    return text('power') + ' ↓ / ' + text('speed') + ' →';
  }

  function headerRow() {
    const row = element('tr');
    row.appendChild(element('th', cornerText(), { scope: 'col', 'data-grid-corner': '' }));
    grid.cells.slice(0, 3).forEach(function (cell) {
      row.appendChild(element('th', Lab.quantity(cell.speed, 'mm/s'), { scope: 'col' }));
    });
    return row;
  }

  function cellButton(cell) {
    const chosen = cell.id === grid.selected;
    const button = element('button', cell.id, {
      type: 'button',
      'data-cell': cell.id,
      'aria-pressed': chosen ? 'true' : 'false'
    });
    if (chosen) button.classList.add('selected');
    button.appendChild(element('small', cell.power + '% · ' + cell.speed));
    return button;
  }

  function bodyRow(rowCells) {
    const row = element('tr');
    row.appendChild(element('th', rowCells[0].power + '%', { scope: 'row' }));
    rowCells.forEach(function (cell) {
      const holder = element('td');
      holder.appendChild(cellButton(cell));
      row.appendChild(holder);
    });
    return row;
  }

  function drawTable() {
    const output = byId('gridOutput');
    if (!output || grid.cells.length === 0) return;
    const table = element('table', undefined, { class: 'grid-table' });
    const head = element('thead');
    head.appendChild(headerRow());
    const body = element('tbody');
    for (let start = 0; start < 9; start += 3) body.appendChild(bodyRow(grid.cells.slice(start, start + 3)));
    table.appendChild(head);
    table.appendChild(body);
    output.replaceChildren(table);
  }

  // ---- Cell press -----------------------------------------------------------

  function pressCell(cellId) {
    const cell = grid.cells.find(function (candidate) { return candidate.id === cellId; });
    if (!cell) return;
    if (takeSnapshot() !== grid.snapshot) {
      showStatus('stale', 'error');
      return;
    }
    const values = {};
    values[POWER.name] = cell.power;
    values[SPEED.name] = cell.speed;
    if (!window.NemraNotebook.stage(values, 'grid-cell').ok) return;
    grid.selected = cell.id;
    grid.snapshot = takeSnapshot();
    drawTable();
    showStatus('selected', 'lab-muted');
    Lab.emit('nemra:grid-selected', { id: cell.id });
    window.NemraNotebook.reveal(POWER.name, { behavior: 'smooth', block: 'center' });
  }

  function onOutputClick(event) {
    const target = event.target;
    const button = target && typeof target.closest === 'function' ? target.closest('button[data-cell]') : null;
    if (button) pressCell(button.getAttribute('data-cell'));
  }

  // ---- CSV export -----------------------------------------------------------

  // A field a spreadsheet would read as a formula (or as the start of one,
  // after a tab or a carriage return it drops): material and goal are typed
  // by the user, and "=HYPERLINK(…)" must arrive as text.
  const FORMULA_START = /^[=+\-@\t\r]/;

  /** One quoted CSV field; a field that begins like a formula gets a leading
   *  apostrophe, which spreadsheets take as "this is text". Every other field
   *  is written exactly as it stands. */
  function csvField(value) {
    const textValue = String(value);
    const inert = FORMULA_START.test(textValue) ? "'" + textValue : textValue;
    return '"' + inert.replace(/"/g, '""') + '"';
  }

  /** One CSV row per cell: the cell's power and speed, every other
   *  parameter as the form holds it now. */
  function csvText() {
    const form = window.NemraNotebook.values();
    const material = form.material;
    const goal = form.goal;
    const standing = Lab.PARAMS.map(function (parameter) { return form[parameter.name]; });
    const records = [CSV_COLUMNS].concat(grid.cells.map(function (cell) {
      const values = standing.slice();
      values[Lab.PARAMS.indexOf(POWER)] = cell.power;
      values[Lab.PARAMS.indexOf(SPEED)] = cell.speed;
      return [cell.id, material, goal].concat(values, ['user_planned_grid', 'unverified']);
    }));
    return '\uFEFF' + records.map(function (record) { return record.map(csvField).join(','); }).join('\r\n');
  }

  function exportCsv() {
    if (grid.cells.length === 0) return;
    if (!Lab.offerDownload(csvText(), text('file'), 'text/csv;charset=utf-8')) {
      showStatus('exportFailed', 'error');
    }
  }

  // ---- Language -------------------------------------------------------------

  // Only the table's corner holds words; the numbers stay as they are drawn.
  function relabel() {
    Lab.relabel('grid', text);
    const corner = document.querySelector('#gridOutput [data-grid-corner]');
    if (corner) corner.textContent = cornerText();
  }

  // ---- Start ----------------------------------------------------------------

  function safe(action) {
    return Lab.guard(byId('gridStatus'), 'GRID_ERROR', action, function () { return text('unexpected'); });
  }

  function start() {
    const generateButton = byId('gridGenerate');
    const exportButton = byId('gridExport');
    const output = byId('gridOutput');
    if (generateButton) generateButton.addEventListener('click', safe(generate));
    if (exportButton) exportButton.addEventListener('click', safe(exportCsv));
    if (output) output.addEventListener('click', safe(onOutputClick));
    Lab.onLanguageChange(safe(relabel));
    setExportEnabled(false);
    relabel();
  }

  start();
})();
