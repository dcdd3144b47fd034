/* Results map of the library: where the current matches lie in speed (across)
 * and power (up), each point coloured by its rating, so the user sees where
 * the settings that worked lie. The library draws it at every rendering with
 * that rendering's matches; the map reads no store and writes nothing.
 *
 * One tab stop for the whole map, a ring on the current point: the arrow
 * keys walk the points (left and right by speed, up and down by power),
 * Enter or Space brings the point's card into view. Thousands of points as
 * thousands of tab stops would make the rest of the page unreachable by
 * keyboard.
 *
 * Publishes: NemraResultsMap. Sends no events. Listens to its own
 * points (keys, clicks). */
(function () {
  'use strict';

  const Lab = window.NemraLab;
  const SVG = 'http://www.w3.org/2000/svg';

  const TEXTS = {
    es: {
      title: 'Mapa de resultados',
      speedAxis: 'Velocidad (mm/s)',
      powerAxis: 'Potencia (%)',
      good: 'Prometedor',
      bad: 'No satisfactorio',
      uncertain: 'Inconcluso',
      pending: 'Sin calificación',
      test: 'Prueba (sin calificación)',
      unknown: 'Sin indicar',
      label: 'Mapa de resultados: velocidad y potencia de los registros encontrados. Flechas para recorrer los puntos; Intro muestra el registro.',
      points: 'Puntos en el mapa: {shown} de {total}.',
      stacked: '{count} registros en este punto',
      stackedNote: 'Un número junto a un punto dice cuántos registros tienen esa misma velocidad y potencia.',
      leftOut: 'Sin potencia o velocidad válidas, fuera del mapa: {count}.'
    },
    en: {
      title: 'Results map',
      speedAxis: 'Speed (mm/s)',
      powerAxis: 'Power (%)',
      good: 'Promising',
      bad: 'Unsatisfactory',
      uncertain: 'Inconclusive',
      pending: 'Unrated',
      test: 'Test (no rating)',
      unknown: 'Not specified',
      label: 'Results map: speed and power of the matching records. Arrow keys move between points; Enter shows the record.',
      points: 'Points on the map: {shown} of {total}.',
      stacked: '{count} records at this point',
      stackedNote: 'A number beside a point says how many records share that speed and power.',
      leftOut: 'Without a valid power or speed, not on the map: {count}.'
    }
  };
  const text = Lab.textTable(TEXTS);

  const RATINGS = Lab.RATINGS;
  const LEGEND = ['good', 'bad', 'uncertain', 'pending', 'test'];

  // The drawing in its own units; the page scales it to the panel's width
  // (at most 440 px, see lab.css), so the texts stay readable at 450 px.
  const WIDTH = 360;
  const HEIGHT = 240;
  const PLOT = { left: 46, right: 350, top: 24, bottom: 200 };
  // Smaller points where thousands overlap, so the colours beneath still show.
  const RADIUS = 5;
  const CROWDED = { above: 200, radius: 3.5 };
  // Beyond this many shared points their numbers would cover the map: the
  // largest stacks keep a number, every stack keeps its ring.
  const MOST_NUMBERS = 24;
  const TICKS = 4;

  // ---- Points -------------------------------------------------------------------

  /** The map's class of a record: its rating for a grid cell (an unknown one
   *  counts as unrated), "test" for a test, which carries no rating. */
  function markOf(kind, rating) {
    if (kind === 'test') return 'test';
    return RATINGS.indexOf(rating) !== -1 ? rating : 'pending';
  }

  const POWER = Lab.PARAM_BY_NAME.power_percent;
  const SPEED = Lab.PARAM_BY_NAME.speed_mm_s;

  /** A number within the parameter's bounds: restored data may hold
   *  anything, and a setting no laser takes has no place on the map. */
  function usable(value, parameter) {
    return typeof value === 'number' && value >= parameter.min && value <= parameter.max;
  }

  /** The points of the matches that hold both a power and a speed as
   *  numbers within their bounds; the others are counted as left out.
   *  `source.point(i)` gives { kind, rating, power, speed } of match i. */
  function pointsOf(source) {
    const points = [];
    for (let i = 0; i < source.count; i += 1) {
      const point = source.point(i);
      if (!usable(point.power, POWER) || !usable(point.speed, SPEED)) continue;
      points.push({ index: i, kind: point.kind, rating: point.rating, power: point.power, speed: point.speed,
        mark: markOf(point.kind, point.rating) });
    }
    return points;
  }

  // ---- Scales -------------------------------------------------------------------

  /** The round step (1, 2, 2.5 or 5 times a power of ten) that cuts `span` into
   *  about `count` parts. */
  function roundStep(span, count) {
    const raw = span / count;
    const magnitude = Math.pow(10, Math.floor(Math.log10(raw)));
    const share = raw / magnitude;
    return (share <= 1 ? 1 : share <= 2 ? 2 : share <= 2.5 ? 2.5 : share <= 5 ? 5 : 10) * magnitude;
  }

  // Tick values are sums of binary steps; twelve digits drop the noise.
  function clean(value) {
    return Number(value.toPrecision(12));
  }

  /** A linear scale from the values' range, widened to round ends, with its
   *  round tick values. A single value gets room on both sides. */
  function scaleOf(values) {
    let low = Infinity;
    let high = -Infinity;
    for (let i = 0; i < values.length; i += 1) {
      if (values[i] < low) low = values[i];
      if (values[i] > high) high = values[i];
    }
    if (low === high) {
      const room = Math.abs(low) / 10 || 1;
      low -= room;
      high += room;
    }
    const step = roundStep(high - low, TICKS);
    const start = clean(Math.floor(low / step) * step);
    const end = clean(Math.ceil(high / step) * step);
    // Bounded: at magnitudes where a step is below the numbers' precision
    // (restored data can hold anything), the sum would stand still forever.
    const ticks = [];
    for (let k = 0; k <= 2 * TICKS + 2; k += 1) {
      const tick = clean(start + k * step);
      if (!(tick <= end) || (ticks.length && tick <= ticks[ticks.length - 1])) break;
      ticks.push(tick);
    }
    return { low: start, high: end, ticks: ticks };
  }

  function place(value, scale, from, to) {
    return Math.round((from + ((value - scale.low) / (scale.high - scale.low)) * (to - from)) * 10) / 10;
  }

  // ---- Drawing ------------------------------------------------------------------

  function svg(tag, attributes, words) {
    const node = document.createElementNS(SVG, tag);
    Object.keys(attributes).forEach(function (name) { node.setAttribute(name, attributes[name]); });
    if (words !== undefined) node.textContent = words;
    return node;
  }

  function html(tag, className, words) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (words !== undefined) node.textContent = words;
    return node;
  }

  function axes(drawing, speed, power) {
    const group = svg('g', { class: 'map-axes', 'aria-hidden': 'true' });
    group.appendChild(svg('rect', { class: 'map-frame', x: PLOT.left, y: PLOT.top,
      width: PLOT.right - PLOT.left, height: PLOT.bottom - PLOT.top }));
    speed.ticks.forEach(function (tick) {
      const x = place(tick, speed, PLOT.left, PLOT.right);
      group.appendChild(svg('line', { class: 'map-rule', x1: x, y1: PLOT.top, x2: x, y2: PLOT.bottom }));
      group.appendChild(svg('text', { class: 'map-tick', x: x, y: PLOT.bottom + 15, 'text-anchor': 'middle' },
        Lab.formatNumber(tick)));
    });
    power.ticks.forEach(function (tick) {
      const y = place(tick, power, PLOT.bottom, PLOT.top);
      group.appendChild(svg('line', { class: 'map-rule', x1: PLOT.left, y1: y, x2: PLOT.right, y2: y }));
      group.appendChild(svg('text', { class: 'map-tick', x: PLOT.left - 5, y: y + 4, 'text-anchor': 'end' },
        Lab.formatNumber(tick)));
    });
    group.appendChild(svg('text', { class: 'map-axis', x: (PLOT.left + PLOT.right) / 2, y: HEIGHT - 6,
      'text-anchor': 'middle' }, text('speedAxis')));
    group.appendChild(svg('text', { class: 'map-axis', x: 4, y: 14 }, text('powerAxis')));
    drawing.appendChild(group);
  }

  function legend() {
    const list = html('ul', 'library-map-legend');
    LEGEND.forEach(function (mark) {
      const item = html('li');
      item.appendChild(html('span', 'map-swatch map-' + mark));
      item.appendChild(document.createTextNode(text(mark)));
      list.appendChild(item);
    });
    return list;
  }

  /** One line naming the record: material · goal · power · speed · rating. */
  function titleOf(point, source) {
    const names = source.describe(point.index);
    const rating = point.kind === 'test' ? text('test')
      : RATINGS.indexOf(point.rating) !== -1 ? text(point.rating) : text('unknown');
    const parts = [names.material, names.goal, Lab.quantity(point.power, '%'), Lab.quantity(point.speed, 'mm/s'), rating];
    if (point.stack > 1) parts.push(text('stacked', { count: point.stack }));
    return parts.join(' · ');
  }

  /** Draws the map of a rendering's matches into `container`, or hides it
   *  when fewer than two of them can be placed. `source` holds `count`, and
   *  per match i: `point(i)` → { kind, rating, power, speed },
   *  `describe(i)` → { material, goal } as shown, `press(i)` to bring the
   *  match's card into view. */
  function draw(container, source) {
    container.replaceChildren();
    const points = pointsOf(source);
    if (points.length < 2) {
      container.hidden = true;
      return;
    }
    const speed = scaleOf(points.map(function (point) { return point.speed; }));
    const power = scaleOf(points.map(function (point) { return point.power; }));

    const drawing = svg('svg', { viewBox: '0 0 ' + WIDTH + ' ' + HEIGHT, role: 'group',
      class: 'library-map-drawing', 'aria-label': text('label') });
    axes(drawing, speed, power);

    const radius = points.length > CROWDED.above ? CROWDED.radius : RADIUS;
    points.forEach(function (point) {
      point.x = place(point.speed, speed, PLOT.left, PLOT.right);
      point.y = place(point.power, power, PLOT.bottom, PLOT.top);
    });
    drawing.appendChild(dots(points, radius));
    const stacks = stacksOf(points);
    if (stacks.length) drawing.appendChild(stackMarks(stacks, radius));
    if (points.length > CROWDED.above) drawing.classList.add('library-map-crowded');
    const cursor = pointer(drawing, points, radius, source);
    cursor.moveTo(0, false);

    container.appendChild(html('h3', 'library-map-title', text('title')));
    container.appendChild(drawing);
    container.appendChild(legend());
    let counts = text('points', { shown: points.length, total: source.count });
    if (points.length < source.count) counts += ' ' + text('leftOut', { count: source.count - points.length });
    container.appendChild(html('p', 'lab-count', counts));
    if (stacks.length) container.appendChild(html('p', 'lab-muted library-map-note', text('stackedNote')));
    container.hidden = false;
  }

  // ---- Points as paths ----------------------------------------------------------
  // Every point of one kind is one circle in one path: thousands of separate
  // elements cost more than the whole list at every keystroke. Tests lie
  // beneath the rated cells, and the promising cells on top, since where the
  // settings that worked lie is what the map is for.

  const PAINT_ORDER = ['test', 'pending', 'uncertain', 'bad', 'good'];

  function round(value) {
    return Math.round(value * 10) / 10;
  }

  function dots(points, radius) {
    const paths = {};
    PAINT_ORDER.forEach(function (mark) { paths[mark] = []; });
    const arc = 'a' + radius + ' ' + radius + ' 0 1 0 ';
    // Oldest first within a kind, so the newest lie on top where they overlap.
    for (let k = points.length - 1; k >= 0; k -= 1) {
      const point = points[k];
      paths[point.mark].push('M' + round(point.x - radius) + ' ' + point.y + arc + (2 * radius) + ' 0' + arc + (-2 * radius) + ' 0');
    }
    const group = svg('g', { class: 'map-points', 'aria-hidden': 'true' });
    PAINT_ORDER.forEach(function (mark) {
      if (paths[mark].length) group.appendChild(svg('path', { class: 'map-point map-' + mark, d: paths[mark].join('') }));
    });
    return group;
  }

  // ---- Shared points ------------------------------------------------------------------
  // Records at the same speed and power would draw as one dot. Each such
  // place gets a ring and (for the largest few) the number of its records,
  // and every record there knows how many share it, for the cursor's title.

  function stacksOf(points) {
    const byPlace = new Map();
    points.forEach(function (point) {
      const place = point.speed + '|' + point.power;
      if (!byPlace.has(place)) byPlace.set(place, []);
      byPlace.get(place).push(point);
    });
    const stacks = [];
    byPlace.forEach(function (members) {
      members.forEach(function (point) { point.stack = members.length; });
      if (members.length > 1) stacks.push({ x: members[0].x, y: members[0].y, count: members.length });
    });
    return stacks.sort(function (a, b) { return b.count - a.count || a.x - b.x || a.y - b.y; });
  }

  function stackMarks(stacks, radius) {
    const group = svg('g', { class: 'map-stacks', 'aria-hidden': 'true' });
    const ring = radius + 2;
    const arc = 'a' + ring + ' ' + ring + ' 0 1 0 ';
    const rings = stacks.map(function (stack) {
      return 'M' + round(stack.x - ring) + ' ' + stack.y + arc + (2 * ring) + ' 0' + arc + (-2 * ring) + ' 0';
    });
    group.appendChild(svg('path', { class: 'map-stack', d: rings.join('') }));
    stacks.slice(0, MOST_NUMBERS).forEach(function (stack) {
      group.appendChild(svg('text', { class: 'map-stack-count', x: round(stack.x + ring + 1), y: round(stack.y - ring) },
        String(stack.count)));
    });
    return group;
  }

  // ---- The cursor -----------------------------------------------------------------
  // One ring on the current point is the map's only focusable element: it
  // holds the point's title, and the arrow keys move it. Each move puts a new
  // ring in place and focuses it, so that a screen reader names the point.

  function pointer(drawing, points, radius, source) {
    let current = 0;
    let ring = null;
    let orders = null;
    const reach = radius + 4;

    function moveTo(k, focus) {
      current = k;
      const point = points[k];
      const title = titleOf(point, source);
      const next = svg('circle', { class: 'map-cursor', cx: point.x, cy: point.y, r: radius + 3,
        tabindex: '0', role: 'button', 'aria-label': title });
      next.appendChild(svg('title', {}, title));
      const pointed = ring !== null && ring.classList.contains('map-pointed');
      if (pointed) next.classList.add('map-pointed');
      if (ring) ring.replaceWith(next);
      else drawing.appendChild(next);
      ring = next;
      if (focus) ring.focus();
    }

    // Walking orders: across by speed, then power; up by power, then speed.
    function walkOrders() {
      if (orders) return orders;
      const keys = points.map(function (point, k) { return k; });
      orders = {
        across: keys.slice().sort(function (a, b) {
          return points[a].speed - points[b].speed || points[a].power - points[b].power || a - b;
        }),
        up: keys.slice().sort(function (a, b) {
          return points[a].power - points[b].power || points[a].speed - points[b].speed || a - b;
        })
      };
      return orders;
    }

    function step(order, by) {
      const position = order.indexOf(current) + by;
      if (position >= 0 && position < order.length) moveTo(order[position], true);
    }

    function press(k) {
      moveTo(k, true);
      source.press(points[k].index);
    }

    /** The point nearest to a pointer position, within reach; -1 when none. */
    function nearest(event) {
      const matrix = typeof drawing.getScreenCTM === 'function' ? drawing.getScreenCTM() : null;
      if (!matrix || typeof DOMPoint !== 'function') return -1;
      const at = new DOMPoint(event.clientX, event.clientY).matrixTransform(matrix.inverse());
      let found = -1;
      let best = reach * reach;
      for (let k = 0; k < points.length; k += 1) {
        const dx = points[k].x - at.x;
        const dy = points[k].y - at.y;
        const distance = dx * dx + dy * dy;
        if (distance <= best) {
          best = distance;
          found = k;
        }
      }
      return found;
    }

    const guard = function (action) { return Lab.guard(source.status, 'MAP', action); };

    drawing.addEventListener('click', guard(function (event) {
      if (event.target === ring) {
        press(current);
        return;
      }
      const k = nearest(event);
      if (k !== -1) press(k);
    }));
    drawing.addEventListener('mousemove', guard(function (event) {
      if (event.target === ring) return;
      const k = nearest(event);
      if (k === -1) {
        if (ring) ring.classList.remove('map-pointed');
        return;
      }
      if (k !== current) moveTo(k, false);
      ring.classList.add('map-pointed');
    }));
    drawing.addEventListener('mouseleave', function () {
      if (ring) ring.classList.remove('map-pointed');
    });
    drawing.addEventListener('keydown', guard(function (event) {
      const keys = {
        ArrowRight: function () { step(walkOrders().across, 1); },
        ArrowLeft: function () { step(walkOrders().across, -1); },
        ArrowUp: function () { step(walkOrders().up, 1); },
        ArrowDown: function () { step(walkOrders().up, -1); },
        Home: function () { moveTo(walkOrders().across[0], true); },
        End: function () { moveTo(walkOrders().across[points.length - 1], true); },
        Enter: function () { press(current); },
        ' ': function () { press(current); }
      };
      if (!Object.prototype.hasOwnProperty.call(keys, event.key)) return;
      event.preventDefault();
      keys[event.key]();
    }));

    return { moveTo: moveTo };
  }

  /** Empties and hides the map (the library could not read its records). */
  function clear(container) {
    container.replaceChildren();
    container.hidden = true;
  }

  Object.defineProperty(window, 'NemraResultsMap', {
    value: Object.freeze({ draw: draw, clear: clear }),
    writable: false,
    configurable: false,
    enumerable: true
  });
})();
