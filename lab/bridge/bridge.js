/* Nemra Bridge, the panel: prepares a self-contained question for the
 * user's own AI assistant (written by query.js, with the ledger's
 * classification of the latest test appended when it fits), copies it, and
 * shows what the pasted answer holds (its structured part found by
 * NemraExtract and judged by NemraContracts; what to correct, in words,
 * when none passes). The journal of exchanges is journal.js.
 *
 * Everything in an answer is outside text: it reaches the page through
 * textContent alone, and only a document that passed the contract is handed
 * on (in `nemra:bridge-analyzed`).
 *
 * Publishes: NemraBridge (the panel's texts, status line and element
 * maker, for the journal). Sends: `nemra:bridge-new-question` (none) when a question is
 * prepared, edited or cleared, `nemra:bridge-analyzed` { data, question }
 * after an analysis. Listens to: its own controls, the language. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const extract = window.NemraExtract.extract;
  const problemsOf = window.NemraExtract.problemsOf;
  const trimmed = window.NemraBridgeText.trimmed;
  const Query = window.NemraBridgeQuery;
  const NEW_QUESTION = 'nemra:bridge-new-question';
  const ANALYZED = 'nemra:bridge-analyzed';

  const TEXTS = {
    es: {
      title: 'Nemra Bridge · Mi IA',
      howTitle: '¿Cómo funciona?',
      step1: 'Escribe tu duda. El Lab agregará tu equipo guardado y, si lo deseas, tu última prueba.',
      step2: 'Genera y copia la consulta; pégala en la IA que ya utilizas.',
      step3: 'Copia toda la respuesta de tu IA (texto y JSON), pégala aquí, analízala y después guarda.',
      notice: 'La IA externa propone hipótesis, no resultados verificados. No se ejecutan instrucciones de la respuesta ni se controla el láser.',
      question: '¿Qué deseas investigar?',
      questionPh: 'Ej. La plata quedó muy clara. ¿Qué puedo comparar?',
      context: 'Contexto experimental',
      last: 'Incluir mi última prueba guardada',
      none: 'Solo mi perfil de máquina',
      make: 'Preparar consulta',
      prepared: 'Consulta preparada (editable)',
      copy: 'Copiar consulta',
      clear: 'Limpiar pregunta y respuesta',
      answer: 'Pega aquí la respuesta completa de tu IA (texto y JSON)',
      answerPh: 'Pega la respuesta completa, incluido el JSON si lo proporcionó.',
      analyze: 'Analizar respuesta',
      save: 'Guardar intercambio',
      export: 'Exportar intercambios JSON',
      journal: 'Historial de consultas',
      promptLabel: 'Pregunta preparada',
      responseLabel: 'Respuesta de IA',
      raw: 'Respuesta íntegra conservada; contenido no verificado.',
      noneSaved: 'No hay intercambios guardados.',
      delete: 'Eliminar',
      confirm: '¿Eliminar este intercambio del historial?',
      analysisNotice: 'El análisis no verifica la exactitud técnica de la IA. No modifica pruebas.',
      analysisJson: 'JSON reconocido (estructura válida, contenido no verificado)',
      analysisInvalid: 'Se encontró JSON, pero no cumple el contrato del Lab. Se conservará el original.',
      analysisMissing: 'No se encontró un JSON compatible. Puedes guardar toda la respuesta igualmente.',
      analysisEmpty: 'Pega primero una respuesta para analizar.',
      analysisText: 'Explicación identificada',
      jsonOnly: 'La respuesta contiene únicamente JSON; no hay explicación independiente.',
      need: 'Escribe primero una pregunta.',
      made: 'Consulta preparada. Revisa su contenido y cópiala a tu IA.',
      missingPrompt: 'Prepara primero la consulta.',
      copied: 'Consulta copiada.',
      copyFail: 'No se pudo copiar automáticamente. Selecciona el texto y cópialo.',
      emptyAnswer: 'Pega la respuesta de tu IA antes de guardar.',
      saved: 'Intercambio guardado localmente. La respuesta de IA no se considera verificada.',
      failed: 'No se pudo guardar. Comprueba el almacenamiento disponible.',
      deleted: 'Intercambio eliminado.',
      exported: 'Respaldo JSON preparado.',
      corrupt: 'No se pudo leer el historial. No se ha modificado.',
      downloadError: 'No se pudo preparar la descarga.',
      unreadable: 'Este intercambio no se puede mostrar.',
      problemsTitle: 'Qué corregir en el JSON:',
      problemsMore: '… y {count} más',
      correct: 'Copiar corrección para la IA',
      correctionLabel: 'Corrección para la IA',
      correctionCopied: 'Corrección copiada. Pégala en la conversación con tu IA.',
      correctionIntro: 'El Lab no pudo aceptar el JSON de tu respuesta anterior:',
      correctionAsk: 'Envía de nuevo la misma respuesta completa con el JSON corregido: JSON válido, sin comentarios ni comas finales, con los miembros de la plantilla "nemra.bridge.response.v2" de la consulta y cada elemento en la forma exacta que allí se indica. No cambies nada más.',
      root: 'JSON',
      lineMissing: '{at}: falta {member}, {expected}',
      lineWrong: '{path}: {expected}; se encontró {found}',
      lineGone: '{path}: falta, {expected}',
      lineMember: '{path}: miembro no admitido; aquí solo caben {allowed}',
      lineCount: '{path}: como máximo {limit} elementos; tiene {found}',
      lineUnreadable: 'JSON: no se puede leer',
      lineSyntax: 'Respuesta, línea {line}, columna {column}: {why}',
      lineSyntaxNear: 'Respuesta, línea {line}, columna {column}: {why}; se encontró «{near}»',
      lineNone: 'Respuesta: no contiene ningún objeto JSON { … }',
      exp_document: 'un objeto { … } con los miembros de la plantilla',
      exp_schema: 'el texto "nemra.bridge.response.v2" (o "nemra.bridge.response.v1")',
      exp_text: 'un texto entre comillas',
      exp_optionalText: 'un texto entre comillas, o ningún question_id',
      exp_list: 'una lista [ … ]',
      exp_hypothesis: 'un texto, o un objeto con solo description, reason y status',
      exp_check: 'un texto, o un objeto con solo description y requires_laser',
      exp_note: 'un texto o true/false',
      exp_adjustment: 'un objeto con hypothesis_index, parameter, from, to, unit, reason, basis y status',
      exp_parameter: 'uno de {names}',
      exp_index: 'un número entero desde 0, la posición de su hipótesis en hypotheses (menor que {count})',
      exp_indexEmpty: 'un número entero desde 0, la posición de su hipótesis en hypotheses, que está vacía',
      exp_indexAny: 'un número entero desde 0, la posición de su hipótesis en hypotheses',
      exp_unit: 'exactamente "{unit}", la unidad de {parameter}',
      exp_unitAny: 'la unidad exacta de su parámetro',
      exp_number: 'un número de {min} a {max} ({unit}), sin comillas ni unidad',
      exp_whole: 'un número entero de {min} a {max} ({unit}), sin comillas ni unidad',
      exp_numberAny: 'un número, sin comillas ni unidad',
      exp_from: 'null, o {number}',
      exp_reason: 'un texto no vacío con la justificación',
      exp_basis: '"user_test", "published_reference" o "reasoned_hypothesis"',
      exp_status: 'exactamente "unverified"',
      why_end: 'el texto termina antes de cerrar el JSON',
      why_comment: 'JSON no admite comentarios',
      why_trailingComma: 'sobra la coma antes del cierre',
      why_quote: 'los textos y los nombres de miembro van entre comillas dobles',
      why_key: 'se esperaba un nombre de miembro entre comillas dobles',
      why_colon: 'se esperaban dos puntos (:) tras el nombre del miembro',
      why_comma: 'se esperaba una coma o el cierre',
      why_unit: 'los números van sin unidad ni texto detrás',
      why_value: 'se esperaba un valor: un texto entre comillas, un número, true, false, null, [ … ] o { … }',
      why_number: 'número mal escrito',
      why_control: 'un salto de línea o un tabulador dentro de un texto se escribe \\n o \\t',
      why_escape: 'barra invertida no válida dentro de un texto',
      why_extra: 'sobra texto después del final del JSON',
      why_unreadable: 'el JSON no se puede leer'
    },
    en: {
      title: 'Nemra Bridge · My AI',
      howTitle: 'How does it work?',
      step1: 'Write your question. The Lab will add your saved machine and optionally your latest test.',
      step2: 'Prepare and copy the question; paste it into the AI you already use.',
      step3: 'Paste the full AI response (text and JSON), review its analysis, then save.',
      notice: 'External AI provides hypotheses, not verified results. Responses are never executed and the laser is not controlled.',
      question: 'What would you like to investigate?',
      questionPh: 'E.g. The silver mark looks too light. What should I compare?',
      context: 'Experimental context',
      last: 'Include my last saved test',
      none: 'Machine profile only',
      make: 'Prepare question',
      prepared: 'Prepared question (editable)',
      copy: 'Copy question',
      clear: 'Clear question and answer',
      answer: 'Paste the full AI response here (text and JSON)',
      answerPh: 'Paste the full answer, including any JSON the AI returned.',
      analyze: 'Analyze response',
      save: 'Save exchange',
      export: 'Export exchanges JSON',
      journal: 'Question history',
      promptLabel: 'Prepared question',
      responseLabel: 'AI response',
      raw: 'Original AI response preserved; content is unverified.',
      noneSaved: 'No exchanges saved yet.',
      delete: 'Delete',
      confirm: 'Delete this exchange from the history?',
      analysisNotice: 'Analysis does not verify technical accuracy. Tests are not changed.',
      analysisJson: 'Recognized JSON (valid structure, unverified content)',
      analysisInvalid: 'JSON was found but does not match the Lab contract. The original will be preserved.',
      analysisMissing: 'No compatible JSON found. You may still save the full response.',
      analysisEmpty: 'Paste an AI response to analyze first.',
      analysisText: 'Identified explanation',
      jsonOnly: 'The response only contains JSON; no separate explanation.',
      need: 'Write a question first.',
      made: 'Question prepared. Review it and copy it to your AI.',
      missingPrompt: 'Prepare your question first.',
      copied: 'Question copied.',
      copyFail: 'Automatic copying failed. Select and copy the text manually.',
      emptyAnswer: 'Paste your AI response before saving.',
      saved: 'Exchange saved locally. AI statements are not considered verified.',
      failed: 'Could not save. Check available storage.',
      deleted: 'Exchange deleted.',
      exported: 'JSON backup prepared.',
      corrupt: 'Could not read history. No records have been changed.',
      downloadError: 'Could not prepare the download.',
      unreadable: 'This exchange cannot be shown.',
      problemsTitle: 'What to correct in the JSON:',
      problemsMore: '… and {count} more',
      correct: 'Copy a correction for the AI',
      correctionLabel: 'Correction for the AI',
      correctionCopied: 'Correction copied. Paste it into the conversation with your AI.',
      correctionIntro: 'The Lab could not accept the JSON of your previous answer:',
      correctionAsk: 'Send the same complete answer again with the JSON corrected: valid JSON, without comments or trailing commas, with the members of the "nemra.bridge.response.v2" layout of the question and each element in the exact shape stated there. Change nothing else.',
      root: 'JSON',
      lineMissing: '{at}: missing {member}, {expected}',
      lineWrong: '{path}: {expected}; found {found}',
      lineGone: '{path}: missing, {expected}',
      lineMember: '{path}: member not allowed; only {allowed} belong here',
      lineCount: '{path}: at most {limit} elements; it has {found}',
      lineUnreadable: 'JSON: cannot be read',
      lineSyntax: 'Answer, line {line}, column {column}: {why}',
      lineSyntaxNear: 'Answer, line {line}, column {column}: {why}; found «{near}»',
      lineNone: 'Answer: it holds no JSON object { … }',
      exp_document: 'an object { … } with the members of the layout',
      exp_schema: 'the text "nemra.bridge.response.v2" (or "nemra.bridge.response.v1")',
      exp_text: 'a text in quotes',
      exp_optionalText: 'a text in quotes, or no question_id at all',
      exp_list: 'a list [ … ]',
      exp_hypothesis: 'a text, or an object with only description, reason and status',
      exp_check: 'a text, or an object with only description and requires_laser',
      exp_note: 'a text or true/false',
      exp_adjustment: 'an object with hypothesis_index, parameter, from, to, unit, reason, basis and status',
      exp_parameter: 'one of {names}',
      exp_index: 'a whole number from 0, the position of its hypothesis in hypotheses (below {count})',
      exp_indexEmpty: 'a whole number from 0, the position of its hypothesis in hypotheses, which is empty',
      exp_indexAny: 'a whole number from 0, the position of its hypothesis in hypotheses',
      exp_unit: 'exactly "{unit}", the unit of {parameter}',
      exp_unitAny: 'the exact unit of its parameter',
      exp_number: 'a number from {min} to {max} ({unit}), without quotes or unit',
      exp_whole: 'a whole number from {min} to {max} ({unit}), without quotes or unit',
      exp_numberAny: 'a number, without quotes or unit',
      exp_from: 'null, or {number}',
      exp_reason: 'a non-empty text with the reasoning',
      exp_basis: '"user_test", "published_reference" or "reasoned_hypothesis"',
      exp_status: 'exactly "unverified"',
      why_end: 'the text ends before the JSON closes',
      why_comment: 'JSON allows no comments',
      why_trailingComma: 'a comma stands before the closing bracket',
      why_quote: 'texts and member names take double quotes',
      why_key: 'a member name in double quotes was expected',
      why_colon: 'a colon (:) was expected after the member name',
      why_comma: 'a comma or the closing bracket was expected',
      why_unit: 'numbers take no unit or text after them',
      why_value: 'a value was expected: a text in quotes, a number, true, false, null, [ … ] or { … }',
      why_number: 'a malformed number',
      why_control: 'a line break or a tab inside a text is written \\n or \\t',
      why_escape: 'an invalid backslash escape inside a text',
      why_extra: 'there is text after the end of the JSON',
      why_unreadable: 'the JSON cannot be read'
    }
  };
  const text = Lab.textTable(TEXTS);

  const panel = document.getElementById('bridgeLab');
  const question = document.getElementById('bridgeQuestion');
  const contextChoice = document.getElementById('bridgeContext');
  const makeButton = document.getElementById('bridgeMake');
  const promptField = document.getElementById('bridgePrompt');
  const copyButton = document.getElementById('bridgeCopy');
  const clearButton = document.getElementById('bridgeClear');
  const status = document.getElementById('bridgeStatus');
  const answer = document.getElementById('bridgeAnswer');
  const analyzeButton = document.getElementById('bridgeAnalyze');
  const analysis = document.getElementById('bridgeAnalysis');
  if (!panel || !question || !promptField || !answer || !analysis) return;

  function show(message, kind) {
    Lab.showStatus(status, message, kind);
  }

  // ---- Preparing a query ------------------------------------------------------------

  function hideAnalysis() {
    analysis.replaceChildren();
    analysis.hidden = true;
  }

  function make() {
    const asked = trimmed(question.value);
    if (asked === '') {
      show(text('need'), 'error');
      return;
    }
    answer.value = '';
    hideAnalysis();
    Lab.emit(NEW_QUESTION);
    const withLatestTest = Boolean(contextChoice && contextChoice.value === 'last');
    promptField.value = withAdditions(Query.build(asked, Lab.currentLanguage(), withLatestTest), withLatestTest);
    show(text('made'), 'ok');
  }

  /** The query with the ledger's classification of the latest test when
   *  the query quotes that test. An addition that would pass the query
   *  field's own limit is left out whole, never cut. */
  function withAdditions(query, withLatestTest) {
    const ledger = window.NemraLedger;
    const addition = ledger ? ledger.classificationText(withLatestTest) : '';
    const limit = promptField.maxLength > 0 ? promptField.maxLength : Infinity;
    const extended = query + String(addition);
    return extended.length <= limit ? extended : query;
  }

  // ---- Copying ------------------------------------------------------------------

  /** A refused clipboard: the text is left selected in `field` for the
   *  user to copy by hand. */
  function copyRefused(field) {
    try {
      field.focus();
      field.select();
    } catch (ignored) {
      // The message below still tells the user what to do.
    }
    show(text('copyFail'), 'error');
  }

  /** Copies through the selection of `field`: works wherever the engine
   *  lets a user's click copy, even where the asynchronous clipboard is
   *  missing or refuses. */
  function copyBySelection(field) {
    try {
      const start = field.selectionStart;
      const end = field.selectionEnd;
      const active = document.activeElement;
      field.focus();
      field.select();
      const done = document.execCommand('copy') === true;
      if (done) {
        field.setSelectionRange(start, end);
        if (active && active !== field && typeof active.focus === 'function') active.focus();
      }
      return done;
    } catch (error) {
      return false;
    }
  }

  /** Puts `words` (the text of `field`) on the clipboard and says so with
   *  `copiedKey`; `reveal(true)` shows the field whenever the selection has
   *  to do the copying or the user has to, `reveal(false)` hides it again
   *  once the selection has copied. */
  function copyOut(words, field, copiedKey, reveal) {
    const clipboard = window.navigator.clipboard;
    let pending = null;
    try {
      if (clipboard && typeof clipboard.writeText === 'function') pending = clipboard.writeText(words);
    } catch (error) {
      pending = null;
    }
    if (!pending || typeof pending.then !== 'function') {
      reveal(true);
      if (copyBySelection(field)) {
        reveal(false);
        show(text(copiedKey), 'ok');
      } else {
        copyRefused(field);
      }
      return;
    }
    pending.then(function () {
      show(text(copiedKey), 'ok');
    }, function () {
      reveal(true);
      copyRefused(field);
    });
  }

  function alwaysShown() {}

  function copy() {
    const query = promptField.value;
    if (trimmed(query) === '') {
      show(text('missingPrompt'), 'error');
      return;
    }
    copyOut(query, promptField, 'copied', alwaysShown);
  }

  function clear() {
    question.value = '';
    promptField.value = '';
    answer.value = '';
    hideAnalysis();
    Lab.clearStatus(status);
    Lab.emit(NEW_QUESTION);
  }

  // ---- Why an answer is refused, in words ------------------------------------------------

  const MAX_PROBLEM_LINES = 10;

  function locationText(path) {
    return path === '' ? text('root') : path;
  }

  function numberExpectation(parameter) {
    const row = parameter ? Lab.PARAM_BY_NAME[parameter] : null;
    if (!row) return text('exp_numberAny');
    return text(row.integer ? 'exp_whole' : 'exp_number', {
      min: Lab.formatNumber(row.min), max: Lab.formatNumber(row.max), unit: row.unit
    });
  }

  /** What a broken rule asks for, in words of the page language. */
  function expectation(entry) {
    switch (entry.rule) {
      case 'parameter': return text('exp_parameter', { names: PARAMETER_NAMES });
      case 'index':
        if (typeof entry.hypotheses !== 'number' || entry.hypotheses < 0) return text('exp_indexAny');
        return entry.hypotheses === 0 ? text('exp_indexEmpty') : text('exp_index', { count: entry.hypotheses });
      case 'unit': {
        const row = entry.parameter ? Lab.PARAM_BY_NAME[entry.parameter] : null;
        return row ? text('exp_unit', { unit: row.unit, parameter: entry.parameter }) : text('exp_unitAny');
      }
      case 'to': return numberExpectation(entry.parameter);
      case 'from': return text('exp_from', { number: numberExpectation(entry.parameter) });
      default: return text('exp_' + entry.rule);
    }
  }

  /** One problem as one line of the page language. */
  function problemLine(problem) {
    if (problem.none) return text('lineNone');
    if (problem.syntax) {
      const values = { line: problem.line, column: problem.column, why: text('why_' + problem.syntax), near: problem.near };
      return text(problem.near === '' ? 'lineSyntax' : 'lineSyntaxNear', values);
    }
    if (problem.rule === 'unreadable') return text('lineUnreadable');
    if (problem.rule === 'member') {
      return text('lineMember', { path: locationText(problem.path), allowed: problem.allowed.join(', ') });
    }
    if (problem.rule === 'count') {
      return text('lineCount', { path: locationText(problem.path), limit: problem.limit, found: problem.found });
    }
    if (problem.found === null) {
      if (typeof problem.member === 'string') {
        return text('lineMissing', { at: locationText(problem.at), member: problem.member, expected: expectation(problem) });
      }
      return text('lineGone', { path: locationText(problem.path), expected: expectation(problem) });
    }
    return text('lineWrong', { path: locationText(problem.path), expected: expectation(problem), found: problem.found });
  }

  /** At most ten lines, then how many more. */
  function problemLines(problems) {
    const lines = problems.slice(0, MAX_PROBLEM_LINES).map(problemLine);
    if (problems.length > MAX_PROBLEM_LINES) {
      lines.push(text('problemsMore', { count: problems.length - MAX_PROBLEM_LINES }));
    }
    return lines;
  }

  /** The message for the assistant: what is wrong, and the same answer
   *  asked for again with valid JSON in the layout. */
  function correctionText(problems) {
    return [text('correctionIntro')]
      .concat(problemLines(problems).map(function (line) { return '- ' + line; }))
      .concat(['', text('correctionAsk')])
      .join('\n');
  }

  // ---- Analysing ----------------------------------------------------------------------

  const KIND_TEXT = { valid: 'analysisJson', invalid: 'analysisInvalid', missing: 'analysisMissing', empty: 'analysisEmpty' };

  function element(tag, content, className) {
    const node = document.createElement(tag);
    if (content !== undefined) node.textContent = content;
    if (className) node.className = className;
    return node;
  }

  /** A collapsed disclosure holding outside text as preformatted text. */
  function disclosure(title, content) {
    const details = element('details');
    details.appendChild(element('summary', title));
    details.appendChild(content);
    return details;
  }

  /** The broken rules under the verdict, and the button that copies a
   *  correction for the assistant. The lines keep the language of the
   *  analysis, as the rest of the card does; the correction takes the
   *  language of the moment it is copied. */
  function showProblems(problems) {
    analysis.appendChild(element('p', text('problemsTitle'), 'bridge-problems-title'));
    const list = element('ul', undefined, 'bridge-problems');
    problemLines(problems).forEach(function (line) { list.appendChild(element('li', line)); });
    analysis.appendChild(list);
    const field = element('textarea', undefined, 'bridge-correction');
    field.readOnly = true;
    field.rows = 6;
    field.spellcheck = false;
    field.hidden = true;
    field.setAttribute('aria-label', text('correctionLabel'));
    const button = element('button', text('correct'), 'secondary bridge-correct');
    button.type = 'button';
    button.addEventListener('click', Lab.guard(status, 'CORRECTION', function () {
      const words = correctionText(problems);
      field.value = words;
      copyOut(words, field, 'correctionCopied', function (shown) { field.hidden = !shown; });
    }));
    analysis.appendChild(button);
    analysis.appendChild(field);
  }

  function analyze() {
    const field = answer.value;
    const source = trimmed(field);
    analysis.replaceChildren();
    analysis.hidden = false;
    const result = source === '' ? { kind: 'empty', document: null, explanation: '' } : extract(source);
    if (result.kind !== 'valid') Lab.emit(ANALYZED, { data: null, question: '' });
    analysis.appendChild(element('p', text('analysisNotice'), 'bridge-note'));
    analysis.appendChild(element('strong', text(KIND_TEXT[result.kind])));
    if (result.kind === 'invalid' || result.kind === 'missing') showProblems(problemsOf(result, source, field));
    if (result.kind !== 'valid') return;
    Lab.emit(ANALYZED, { data: result.document, question: trimmed(question.value) });
    analysis.appendChild(disclosure(text('analysisText'), result.explanation === ''
      ? element('p', text('jsonOnly'), 'bridge-note')
      : element('pre', result.explanation)));
  }

  // ---- Labels and wiring -------------------------------------------------------------------

  function label() {
    Lab.relabel('bridge', text);
  }


  function on(control, type, code, action, message) {
    if (control) control.addEventListener(type, Lab.guard(status, code, action, message));
  }

  on(makeButton, 'click', 'PREPARE', make);
  on(copyButton, 'click', 'COPY', copy);
  on(clearButton, 'click', 'CLEAR', clear);
  on(analyzeButton, 'click', 'ANALYZE', analyze);
  on(question, 'input', 'EDIT', function () { Lab.emit(NEW_QUESTION); });
  on(answer, 'input', 'EDIT', function () {
    analysis.hidden = true;
    Lab.emit(NEW_QUESTION);
  });
  // The panel's texts and status line, for the journal beside it.
  Object.defineProperty(window, 'NemraBridge', {
    value: Object.freeze({ text: text, show: show, element: element }),
    writable: false,
    configurable: false,
    enumerable: true
  });

  Lab.onLanguageChange(Lab.guard(status, 'LANGUAGE', label));
  Lab.guard(status, 'START', label)();
})();
