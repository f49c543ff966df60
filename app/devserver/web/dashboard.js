// The gm-devserver dashboard: reads the admin JSON views with the admin token and draws them.
// Everything the server received is shown through textContent, never parsed as markup.
'use strict';

(function () {
  const TOKEN_KEY = 'gmDevserverAdminToken';
  const SVG_NS = 'http://www.w3.org/2000/svg';
  let autoRefreshTimer = null;
  let endpoints = [];

  // Script errors are counted on the page, so a test (or a person) can see them in the DOM.
  function countError(text) {
    document.body.dataset.scriptErrors = String(Number(document.body.dataset.scriptErrors || 0) + 1);
    console.error('dashboard: ' + text);
  }
  window.addEventListener('error', (e) => countError(e.message || 'error'));
  window.addEventListener('unhandledrejection', (e) => countError(String(e.reason)));
  document.addEventListener('securitypolicyviolation', (e) => countError('blocked by policy: ' + e.violatedDirective));

  class LoginNeeded extends Error {}

  // ---- token --------------------------------------------------------------------------------

  // A token handed over in the address (#token=...) is taken once into this tab's storage and
  // removed from the address, so it stays out of the history and of anything copied from it.
  function takeTokenFromFragment() {
    const m = /^#token=([^&]+)$/.exec(window.location.hash);
    if (!m) return;
    sessionStorage.setItem(TOKEN_KEY, decodeURIComponent(m[1]));
    history.replaceState(null, '', window.location.pathname + window.location.search);
  }
  const token = () => sessionStorage.getItem(TOKEN_KEY) || '';

  async function api(path, options = {}) {
    const headers = Object.assign({ 'X-Admin-Token': token() }, options.headers || {});
    const res = await fetch(path, Object.assign({}, options, { headers, cache: 'no-store', credentials: 'omit' }));
    if (res.status === 401) throw new LoginNeeded('the server refused the token');
    const body = await res.json();
    if (!res.ok) throw new Error(path + ': ' + (body.error || ('HTTP ' + res.status)));
    return body;
  }

  // ---- small DOM helpers -------------------------------------------------------------------

  function el(tag, attrs, ...children) {
    const e = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (k === 'class') e.className = v;
      else e.setAttribute(k, v);
    }
    for (const c of children) {
      if (c === null || c === undefined) continue;
      e.append(c instanceof Node ? c : String(c));
    }
    return e;
  }
  function svg(tag, attrs, text) {
    const e = document.createElementNS(SVG_NS, tag);
    for (const [k, v] of Object.entries(attrs || {})) e.setAttribute(k, String(v));
    if (text !== undefined) e.textContent = String(text);
    return e;
  }
  const shorten = (text, n) => (text.length > n ? text.slice(0, n) + '…' : text);
  const plural = (n, word) => n + ' ' + word + (n === 1 ? '' : 's');
  const num = (v) => el('td', { class: 'num' }, v === null || v === undefined ? '—' : v);
  const dash = (v) => (v === null || v === undefined || v === '' ? '—' : String(v));

  function time(ms) {
    if (ms === null || ms === undefined) return '—';
    return new Date(ms).toISOString().replace('T', ' ').slice(0, 19) + ' UTC';
  }
  function duration(seconds) {
    if (seconds === null || seconds === undefined) return '—';
    const s = Math.round(seconds);
    if (s < 60) return (Number.isInteger(seconds) ? seconds : seconds.toFixed(1)) + ' s';
    const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), r = s % 60;
    return (h ? h + ' h ' : '') + m + ' min ' + String(r).padStart(2, '0') + ' s';
  }

  function fillTable(section, rows) {
    const box = document.getElementById(section);
    const body = box.querySelector('tbody');
    body.replaceChildren(...rows);
    box.querySelector('table').hidden = rows.length === 0;
    box.querySelector('.empty').hidden = rows.length !== 0;
    return rows.length;
  }

  // ---- sections ----------------------------------------------------------------------------

  function renderSummary(s) {
    document.getElementById('server-facts').textContent =
      'game ' + s.gameId + ' · ' + plural(s.players, 'player') + ' · ' + plural(s.received, 'request') + ' received';
    endpoints = s.endpoints;
  }

  function renderPlayers(data) {
    const rows = data.map((p) => {
      const d = p.device || {};
      const device = el('td', {},
        dash([d.deviceModel, d.deviceOs].filter(Boolean).join(' · ')),
        el('br'), el('small', { class: 'note', title: p.deviceId || '' }, shorten(dash(p.deviceId), 16)));
      const attrs = Object.entries(p.attributes || {});
      const attrCell = el('td', {}, attrs.length
        ? el('ul', { class: 'fields' }, ...attrs.map(([k, v]) => el('li', {}, el('span', { class: 'name' }, k), ' = ', v)))
        : '—');
      const group = p.abTestId === null ? '—' : 'test ' + p.abTestId + ', group ' + p.abTestGroup;
      return el('tr', { 'data-player': p.playerId },
        num(p.playerId), device, el('td', { class: 'time' }, time(p.firstSeenMs)),
        el('td', { class: 'time' }, time(p.lastSeenMs)),
        num(p.levelReached), num(p.levelsWon + ' / ' + p.levelsLost), el('td', {}, group),
        el('td', {}, dash(p.advertiserId)), attrCell);
    });
    fillTable('players', rows);
  }

  function renderFunnel(data) {
    const levels = data.levels;
    fillTable('funnel', levels.map((l) => el('tr', { 'data-level': l.level },
      el('td', {}, l.stepName), num(l.players), num(l.started), num(l.won), num(l.lost),
      num(duration(l.medianDurationSeconds)))));
    const gs = data.gameStart;
    document.getElementById('game-start').textContent = gs.started
      ? 'Game start: ' + gs.started + ' reported, median ' + duration(gs.medianDurationSeconds) + ' until the first level.'
      : '';
    drawFunnel(levels);
  }

  // Horizontal bars, one per level: won then lost, in proportion to the most attempts of any level.
  function drawFunnel(levels) {
    const chart = document.getElementById('funnel-chart');
    chart.replaceChildren();
    chart.toggleAttribute('hidden', levels.length === 0);  // an SVG element has no hidden property
    if (!levels.length) return;
    const row = 26, left = 64, right = 150, width = 900, top = 8;
    const height = top + levels.length * row + 24;
    chart.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    const most = Math.max(1, ...levels.map((l) => l.started));
    const scale = (width - left - right) / most;
    levels.forEach((l, i) => {
      const y = top + i * row;
      chart.append(svg('text', { x: 0, y: y + 16 }, l.stepName));
      const wonWidth = l.won * scale, lostWidth = l.lost * scale;
      chart.append(svg('rect', { class: 'won', x: left, y: y + 3, width: wonWidth, height: row - 8 }));
      chart.append(svg('rect', { class: 'lost', x: left + wonWidth, y: y + 3, width: lostWidth, height: row - 8 }));
      chart.append(svg('text', { x: left + wonWidth + lostWidth + 6, y: y + 16, class: 'label-muted' },
        l.won + ' won, ' + l.lost + ' lost'));
    });
    const axisY = top + levels.length * row + 2;
    chart.append(svg('line', { class: 'axis', x1: left, y1: axisY, x2: width - right, y2: axisY }));
    chart.append(svg('text', { x: left, y: axisY + 16, class: 'label-muted' }, '0'));
    chart.append(svg('text', { x: width - right, y: axisY + 16, class: 'label-muted', 'text-anchor': 'end' },
      most + ' attempts'));
  }

  function renderSessions(data) {
    const box = document.getElementById('sessions');
    const any = data.sessions.length > 0;
    box.querySelector('.with-data').hidden = !any;
    box.querySelector('.empty').hidden = any;
    box.querySelector('tbody').replaceChildren(...data.players.map((p) => el('tr', { 'data-player': p.playerId },
      num(p.playerId), num(p.sessions), num(p.reports), num(duration(p.totalSeconds)),
      num(duration(p.longestSeconds)), num(p.adsWatched))));
    document.getElementById('session-rule').textContent =
      'Play stretches less than ' + data.sessionGapSeconds + ' s apart count as one session.';
    if (any) drawHistogram(data.sessions.map((s) => s.seconds));
  }

  // Session lengths in bins of a round width, at most twelve bins.
  function drawHistogram(lengths) {
    const chart = document.getElementById('session-chart');
    chart.replaceChildren();
    const widths = [5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 14400, 28800, 86400];
    const longest = Math.max(...lengths);
    const bin = widths.find((w) => Math.floor(longest / w) + 1 <= 12) || Math.ceil((longest + 1) / 12);
    const counts = new Array(Math.floor(longest / bin) + 1).fill(0);
    for (const s of lengths) counts[Math.floor(s / bin)] += 1;
    const width = 900, height = 230, left = 40, bottom = 40, top = 20;
    chart.setAttribute('viewBox', '0 0 ' + width + ' ' + height);
    const most = Math.max(...counts);
    const barWidth = (width - left - 10) / counts.length;
    const plotHeight = height - top - bottom;
    const label = (s) => (s < 60 ? s + ' s' : Number((s / 60).toFixed(1)) + ' min');
    counts.forEach((c, i) => {
      const h = (c / most) * plotHeight;
      const x = left + i * barWidth;
      chart.append(svg('rect', { class: 'bar', x: x + 2, y: top + plotHeight - h, width: barWidth - 4, height: h }));
      if (c) chart.append(svg('text', { x: x + barWidth / 2, y: top + plotHeight - h - 3, 'text-anchor': 'middle' }, c));
      chart.append(svg('text', { x: x + barWidth / 2, y: height - bottom + 16, 'text-anchor': 'middle', class: 'label-muted' },
        label(i * bin) + '–' + label((i + 1) * bin)));
    });
    chart.append(svg('line', { class: 'axis', x1: left, y1: top + plotHeight, x2: width - 10, y2: top + plotHeight }));
    chart.append(svg('text', { x: left, y: height - 6, class: 'label-muted' }, 'sessions by length'));
  }

  function answer(r) {
    const bad = r.httpStatus !== 200 || r.returnCode !== 0;
    const text = r.httpStatus === -1 ? 'dropped' : r.httpStatus + (r.returnCode ? ' code ' + r.returnCode : '');
    return el('td', bad ? { class: 'status-bad' } : {}, text);
  }

  function renderPerformance(data) {
    fillTable('performance', data.reports.map((r) => el('tr', {},
      el('td', { class: 'time' }, time(r.receivedAtMs)), el('td', {}, dash([r.deviceModel, r.deviceOs].filter(Boolean).join(' · '))),
      num(r.qualitySetting), num(r.initialFps), num(r.finalFps), answer(r))));
  }

  function renderRequests(data) {
    fillTable('requests', data.requests.map((r) => {
      const fields = el('ul', { class: 'fields' }, ...r.fields.map(([k, v]) => el('li', {},
        el('span', { class: 'name' }, k), ' = ',
        k === 'secretKey' ? el('span', { class: 'hidden-value' }, '(hidden)') : v)));
      return el('tr', { 'data-seq': r.seq }, num(r.seq), el('td', { class: 'time' }, time(r.receivedAtMs)),
        el('td', {}, r.endpoint),
        answer(r), el('td', {}, fields));
    }));
  }

  function renderFaults(f) {
    document.getElementById('latencyMs').value = f.latencyMs;
    document.getElementById('failFirst').value = f.failFirst;
    const rows = endpoints.map((name) => el('tr', { 'data-endpoint': name },
      el('td', {}, name),
      el('td', {}, el('input', { type: 'number', class: 'status', min: '100', max: '599', placeholder: '200',
        value: f.status[name] === undefined ? '' : f.status[name], 'aria-label': name + ' HTTP status' })),
      el('td', {}, el('input', { type: 'number', class: 'returnCode', placeholder: '0',
        value: f.returnCode[name] === undefined ? '' : f.returnCode[name], 'aria-label': name + ' return code' })),
      el('td', {}, checkbox('malformed', f.malformed.includes(name), name + ' malformed')),
      el('td', {}, checkbox('drop', f.drop.includes(name), name + ' dropped'))));
    document.querySelector('#faults tbody').replaceChildren(...rows);
  }
  function checkbox(cls, checked, label) {
    const box = el('input', { type: 'checkbox', class: cls, 'aria-label': label });
    box.defaultChecked = checked;  // the attribute, so the state shows in the document too
    return box;
  }

  function faultsFromForm() {
    const integer = (input, what) => {
      const v = input.value.trim();
      if (v === '') return undefined;
      if (!/^-?\d+$/.test(v)) throw new Error(what + ': expected a whole number');
      return Number(v);
    };
    const f = { latencyMs: integer(document.getElementById('latencyMs'), 'latency') || 0,
      failFirst: integer(document.getElementById('failFirst'), 'fail the next N calls') || 0,
      status: {}, returnCode: {}, malformed: [], drop: [] };
    for (const row of document.querySelectorAll('#faults tbody tr')) {
      const name = row.dataset.endpoint;
      const status = integer(row.querySelector('.status'), name + ' HTTP status');
      const code = integer(row.querySelector('.returnCode'), name + ' return code');
      if (status !== undefined) f.status[name] = status;
      if (code !== undefined) f.returnCode[name] = code;
      if (row.querySelector('.malformed').checked) f.malformed.push(name);
      if (row.querySelector('.drop').checked) f.drop.push(name);
    }
    return f;
  }

  // ---- flow --------------------------------------------------------------------------------

  function showLogin(message) {
    sessionStorage.removeItem(TOKEN_KEY);
    setAutoRefresh(false);
    document.getElementById('dashboard').hidden = true;
    for (const id of ['refresh', 'logout', 'auto-refresh-label']) document.getElementById(id).hidden = true;
    document.getElementById('server-facts').textContent = '';
    document.getElementById('login').hidden = false;
    document.getElementById('login-message').textContent = message || '';
    document.body.dataset.state = 'login';
  }

  async function loadAll() {
    if (!token()) return showLogin('');
    document.body.dataset.state = 'loading';
    try {
      const [summary, players, funnel, sessions, performance, requests, faults] = await Promise.all([
        api('summary'), api('players'), api('funnel'), api('sessions'), api('performance'),
        api('requests?last=50'), api('faults')]);
      document.getElementById('login').hidden = true;
      document.getElementById('dashboard').hidden = false;
      for (const id of ['refresh', 'logout', 'auto-refresh-label']) document.getElementById(id).hidden = false;
      renderSummary(summary);
      renderPlayers(players);
      renderFunnel(funnel);
      renderSessions(sessions);
      renderPerformance(performance);
      renderRequests(requests);
      if (!document.getElementById('faults-form').contains(document.activeElement)) renderFaults(faults);
      document.getElementById('load-message').textContent = '';
      document.body.dataset.state = 'ready';
    } catch (e) {
      if (e instanceof LoginNeeded) return showLogin('The server refused that token.');
      document.getElementById('load-message').textContent = 'Could not load: ' + e.message;
      document.body.dataset.state = 'error';
    }
  }

  function setAutoRefresh(on) {
    document.getElementById('auto-refresh').checked = on;
    if (autoRefreshTimer) clearInterval(autoRefreshTimer);
    autoRefreshTimer = on ? setInterval(loadAll, 5000) : null;
  }

  function start() {
    takeTokenFromFragment();
    document.getElementById('login-form').addEventListener('submit', (e) => {
      e.preventDefault();
      const input = document.getElementById('token');
      sessionStorage.setItem(TOKEN_KEY, input.value.trim());
      input.value = '';
      loadAll();
    });
    document.getElementById('refresh').addEventListener('click', loadAll);
    document.getElementById('logout').addEventListener('click', () => showLogin(''));
    document.getElementById('auto-refresh').addEventListener('change', (e) => setAutoRefresh(e.target.checked));
    document.getElementById('faults-form').addEventListener('submit', async (e) => {
      e.preventDefault();
      const message = document.getElementById('faults-message');
      message.className = 'message';
      try {
        const applied = await api('faults', { method: 'PUT', headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(faultsFromForm()) });
        renderFaults(applied);
        message.textContent = 'Applied.';
        message.className = 'message ok';
      } catch (err) {
        if (err instanceof LoginNeeded) return showLogin('The server refused that token.');
        message.textContent = err.message;
      }
    });
    loadAll();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
