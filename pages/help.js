/* Help page language: shares the Lab page's stored choice (NemraLanguage),
 * so whichever page the user switches on, the other one opens in the same
 * language. Its words are named the Lab page's way (relabel.js): an element
 * names the key of this page's text table. */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const Language = window.NemraLanguage;

  const TEXTS = {
    es: {
      languageNotKept: 'No se pudo guardar el idioma elegido; el próximo inicio usará el anterior.',
      switched: 'La página está ahora en español.',
      title: 'Lab Nemra EZCAD2 — Ayuda',
      language: 'Idioma',
      heading: 'Ayuda para comenzar',
      intro: 'Este Lab sirve para hacer pruebas, observar sus resultados y registrar lo aprendido. No controla el láser ni sustituye las instrucciones de seguridad de tu equipo.',
      backToLab: '← Volver al Lab',
      navStart: 'Primer uso',
      navTerms: 'Conceptos',
      navFaq: 'Problemas frecuentes',
      startTitle: '1. Tu primera prueba: el recorrido completo',
      start1: 'En «Mi máquina», describe tu equipo solo con lo que sepas con certeza y guarda el perfil.',
      start2: 'En «Materiales», elige material y objetivo, y fíjate si los valores son publicados, estimados o tomados de otra máquina.',
      start3: 'Pasa los valores disponibles a «Mis pruebas» solo después de comprobar que tu fuente los admite.',
      start4: 'En «Cuadrícula», genera nueve combinaciones de potencia y velocidad sin cambiar los demás parámetros.',
      start5: 'Haz las pruebas solo sobre muestras de descarte, califica cada celda y refina la cuadrícula alrededor de la más prometedora.',
      start6: 'En «Mis pruebas», escribe qué ocurrió, guarda la prueba y exporta la Bitácora.',
      exampleLabel: 'Ejemplo de observación útil:',
      example: '«Relleno uniforme y borde ligeramente oscurecido con una pasada, sobre una muestra de acero de descarte.»',
      safetyTitle: '2. Antes de encender el láser',
      safety1: 'Los parámetros no se trasladan tal cual entre fuentes, lentes, superficies ni recubrimientos. Las cuadrículas y simulaciones del Lab no predicen el resultado físico.',
      safety2: 'Usa siempre un cerramiento o protección adecuados a la longitud de onda, extracción de humos, control de acceso y los procedimientos del fabricante. Nunca pruebes recubrimientos o materiales desconocidos ni productos terminados, y omite cualquier prueba que no puedas hacer con seguridad.',
      termsTitle: '3. Qué significa cada parámetro',
      powerTerm: 'Potencia (%):',
      power: 'porcentaje solicitado por el software; no equivale necesariamente a la potencia óptica real en otra máquina.',
      speedTerm: 'Velocidad (mm/s):',
      speed: 'velocidad de desplazamiento durante el marcado.',
      frequencyTerm: 'Frecuencia (kHz):',
      frequency: 'repetición de pulsos; su rango depende de la fuente.',
      pulseTerm: 'Pulso (ns):',
      pulse: 'duración del pulso cuando la fuente y su control la permiten.',
      hatch: 'distancia y orientación del relleno de una figura; no debe confundirse con el tamaño de la pieza.',
      passesTerm: 'Pasadas:',
      passes: 'veces que se repite el marcado bajo una configuración.',
      lensTerm: 'Lente/campo:',
      lens: 'área de trabajo nominal; debe comprobarse para tu óptica y calibración.',
      faqTitle: '4. Preguntas frecuentes',
      q1: '¿Tengo que rellenar todos los datos de Mi máquina?',
      a1: 'No. Deja vacíos los campos que no conozcas: el Lab no debe inventarlos.',
      q2: '¿Por qué un parámetro publicado no sirve necesariamente en mi máquina?',
      a2: 'Porque cambian la fuente, la potencia, la lente, el foco, la composición y el acabado del material. Úsalo como punto de comparación, no como receta.',
      q3: '¿El botón de cuadrícula mueve el láser?',
      a3: 'No. El Lab no controla el láser: cada prueba se configura a mano en EZCAD2.',
      q4: '¿Por qué no veo mis datos en otra computadora?',
      a4: 'Los datos se guardan solo en esta computadora, para tu usuario. Para llevarlos a otra, descarga un respaldo completo y recupéralo allí. Exporta respaldos con frecuencia: en esta versión los archivos exportados no se recuperan automáticamente.',
      q5: '¿Puedo usar la IA que ya pago?',
      a5: 'Sí, puedes consultarla fuera del Lab. Una conexión directa de ida y vuelta con ella no forma parte de esta versión: «Nemra Bridge» solo prepara la consulta que tú copias y revisa la respuesta que pegas. Nunca pegues ajustes de la IA como si estuvieran validados.',
      backToStart: 'Volver al inicio',
      serviceTitle: 'Asesoría, servicio técnico y venta de equipos',
      serviceIntro: 'La ayuda personal con equipos láser galvo o con EZCAD2 se contrata por separado; no forma parte de Lab Nemra.',
      consultTitle: 'Asesoría remota de EZCAD2',
      consultText: 'Videollamada para revisar tu perfil de máquina, tu cuadrícula de pruebas y los ajustes de EZCAD2. No incluye visitas ni reparaciones.',
      diagnosisTitle: 'Diagnóstico técnico a distancia',
      diagnosisPrice: 'Desde $1,200\u00A0MXN',
      diagnosisText: 'Revisión guiada de fuente, lente, galvos y conexión con EZCAD2, con un informe por escrito. Las piezas y reparaciones se presupuestan aparte.',
      payment: 'PAGO ANTICIPADO: primero describe tu caso en el chat para acordar el alcance y recibir las instrucciones de pago. La atención comienza solo cuando el pago está confirmado.',
      sales: 'También puedes preguntar por la venta de equipos.',
      chat: 'Consultar y solicitar instrucciones de pago · WhatsApp',
      phone: 'Teléfono del mismo servicio:',
      notIncluded: 'La compra de Lab Nemra no incluye estos servicios, y un mensaje en el chat no es una reserva ni una confirmación de pago.',
      footer: 'Ayuda del laboratorio: cómo experimentar y documentar, no instrucciones operativas de una máquina concreta ni soporte técnico.',
      hypothesisNote: 'Preparar una prueba desde una hipótesis toma todos los parámetros de la prueba original identificada en el intercambio y aplica solo los ajustes que selecciones; si esa prueba no puede identificarse, no se aplica nada.',
      backupTerm: 'Respaldo completo:',
      backup: 'el panel de respaldo descarga un solo archivo JSON. Para recuperar, elige ese archivo, revisa los apartados detectados y confirma: solo se recuperan los apartados completamente vacíos y nunca se sobrescriben datos existentes.',
      navTop: 'Contenido de la ayuda',
      navEnd: 'Al final de la ayuda',
      notes: 'Notas'
    },
    en: {
      languageNotKept: 'The chosen language could not be saved; the next start will use the previous one.',
      switched: 'The page is now in English.',
      title: 'Lab Nemra EZCAD2 — Help',
      language: 'Language',
      heading: 'Getting started',
      intro: 'This Lab is for running tests, observing their results and recording what you learned. It does not control the laser or replace your equipment\'s safety instructions.',
      backToLab: '← Back to Lab',
      navStart: 'First use',
      navTerms: 'Terms',
      navFaq: 'Common issues',
      startTitle: '1. Your first test: the full workflow',
      start1: 'In “My machine”, describe your equipment with only what you know for sure, and save the profile.',
      start2: 'In “Materials”, choose the material and goal, and note whether the settings are published, estimated or borrowed from another machine.',
      start3: 'Transfer the available settings to “My tests” only after checking that your source supports them.',
      start4: 'In “Test grid”, generate nine power/speed combinations while keeping the other settings fixed.',
      start5: 'Run the tests on scrap samples only, rate each cell and refine the grid around the most promising one.',
      start6: 'In “My tests”, write down what happened, save the test and export the Journal.',
      exampleLabel: 'Example of a useful observation:',
      example: '“Even fill and a slightly darkened edge with one pass, on a scrap steel sample.”',
      safetyTitle: '2. Before switching on the laser',
      safety1: 'Settings do not carry over unchanged between sources, lenses, surfaces or coatings. The Lab\'s grids and simulations do not predict the physical result.',
      safety2: 'Always use an enclosure or protection suited to the wavelength, fume extraction, access control and the manufacturer\'s procedures. Never test unknown coatings or materials, or finished products, and skip any test that cannot be done safely.',
      termsTitle: '3. What each setting means',
      powerTerm: 'Power (%):',
      power: 'software-requested percentage; not necessarily the same optical output on another machine.',
      speedTerm: 'Speed (mm/s):',
      speed: 'scan speed during marking.',
      frequencyTerm: 'Frequency (kHz):',
      frequency: 'pulse repetition rate; available range depends on the source.',
      pulseTerm: 'Pulse width (ns):',
      pulse: 'pulse duration when supported by the source and controller.',
      hatch: 'spacing and direction of fill lines inside a shape; not the object\'s overall size.',
      passesTerm: 'Passes:',
      passes: 'number of repeated passes using a setting.',
      lensTerm: 'Lens/field:',
      lens: 'nominal working field; verify it for your optics and calibration.',
      faqTitle: '4. Frequently asked questions',
      q1: 'Must I fill every machine field?',
      a1: 'No. Leave unknown fields empty: the Lab must not invent them.',
      q2: 'Why might published settings not work on my machine?',
      a2: 'Because the source, power, lens, focus, material composition and finish differ. Use it as a point of comparison, not as a recipe.',
      q3: 'Does the grid button move the laser?',
      a3: 'No. The Lab does not control the laser: every test is set up by hand in EZCAD2.',
      q4: 'Why can\'t I see my data on another computer?',
      a4: 'Data is kept only on this computer, for your user account. To take it to another computer, download a full backup and restore it there. Export backups regularly: exported files are not restored automatically in this version.',
      q5: 'Can I use an AI service I already pay for?',
      a5: 'Yes, you can consult it outside the Lab. A direct round-trip connection to it is not part of this version: “Nemra Bridge” only prepares the question you copy and checks the answer you paste. Never paste AI settings as if they were validated.',
      backToStart: 'Back to start',
      serviceTitle: 'Consultations, technical service and equipment sales',
      serviceIntro: 'Personal help with galvo laser equipment or EZCAD2 is bought separately; it is not part of Lab Nemra.',
      consultTitle: 'Remote EZCAD2 consultation',
      consultText: 'Video call to review your machine profile, your test grid and your EZCAD2 settings. Visits and repairs are not included.',
      diagnosisTitle: 'Remote technical diagnosis',
      diagnosisPrice: 'From $1,200\u00A0MXN',
      diagnosisText: 'Guided check of source, lens, galvos and the EZCAD2 connection, with a written report. Parts and repairs are quoted separately.',
      payment: 'PAYMENT IN ADVANCE: first describe your issue in the chat to agree on the scope and receive payment instructions. Service starts only once payment is confirmed.',
      sales: 'You can also ask about equipment sales.',
      chat: 'Ask and request payment instructions · WhatsApp',
      phone: 'Phone for the same service:',
      notIncluded: 'Buying Lab Nemra does not include these services, and a chat message is neither a booking nor a payment confirmation.',
      footer: 'Lab help: how to experiment and record results, not machine-specific operating instructions or technical support.',
      hypothesisNote: 'Preparing a test from a hypothesis takes every setting from the original test identified in the exchange and applies only the adjustments you select; if that test cannot be identified, nothing is applied.',
      backupTerm: 'Full backup:',
      backup: 'the backup panel downloads one JSON file. To restore, choose that file, review the detected sections and confirm: only completely empty sections are restored and existing data is never overwritten.',
      navTop: 'Help contents',
      navEnd: 'End of help',
      notes: 'Notes'
    }
  };
  const OPEN_FAILED = {
    es: 'No se pudo abrir el enlace en tu programa predeterminado.',
    en: 'The link could not be opened in your default program.'
  };

  let language = 'es';

  function text(key) {
    const words = TEXTS[language];
    return Object.prototype.hasOwnProperty.call(words, key) ? words[key] : key;
  }

  // Why the desktop last refused or failed to open a link of this page (the
  // window's link rule says so), or null; shown until the page is left.
  let openFailure = null;

  function showOpenFailure() {
    const line = document.getElementById('supportStatus');
    if (!line || openFailure === null) return;
    line.textContent = OPEN_FAILED[language] + (openFailure ? ' [OPEN: ' + openFailure + ']' : '');
  }

  // The first apply is the start, which nobody asked for: only a switch
  // is confirmed.
  let started = false;

  function apply(chosen) {
    language = chosen;
    document.documentElement.lang = language;
    // The web engine's accessibility tree takes the document's own language
    // from this declaration, not from lang.
    const declared = document.querySelector('meta[http-equiv="content-language"]');
    if (declared) declared.setAttribute('content', language);
    const select = document.getElementById('lang');
    if (select) select.value = language;
    Lab.relabel('help', text);
    showOpenFailure();
    // A status line beside the select, so a screen reader says the switch.
    const status = document.getElementById('langStatus');
    const kept = Language.remember(language);
    if (status) {
      status.className = kept.ok ? 'muted' : 'error';
      status.textContent = !kept.ok ? text('languageNotKept') + ' [STORAGE_WRITE: ' + kept.name + ']' : started ? text('switched') : '';
    }
    started = true;
  }

  document.addEventListener('nemra:open-failed', function (event) {
    openFailure = typeof event.detail === 'string' ? event.detail : '';
    showOpenFailure();
  });

  Language.follow('lang', apply);
})();
