// The team's page: its order for the round, sent to the teacher's machine, and its part of the
// board, kept up to date over a WebSocket (or by asking again when the socket is down).
// Every text from the server goes into the page through textContent, never as markup.
'use strict';

(function () {
  const MODES = ['aereo', 'rodo', 'ferro', 'hidro'];
  const match = /^\/e\/([A-Za-z0-9_-]{1,64})\/?$/.exec(location.pathname);
  const base = match ? '/e/' + match[1] : null;

  const $ = (id) => document.getElementById(id);
  const form = $('pedido');
  const inputs = MODES.map((mode) => $(mode));
  const send = $('enviar');

  let state = null;        // the last state received
  let edited = false;      // the fields hold what the team typed and has not sent yet
  let finished = false;    // nothing more will come: game over or link replaced
  let socket = null;
  let retryDelay = 1000;   // ms before the next attempt to reconnect
  let retryTimer = null;
  let sending = false;

  function show(element, text) {
    element.textContent = text;
    element.hidden = text === '';
  }

  function notice(text) { show($('aviso'), text); }

  function clear(element) {
    while (element.firstChild) element.removeChild(element.firstChild);
  }

  function cells(row, values, tag) {
    for (const value of values) {
      const cell = document.createElement(tag);
      cell.textContent = String(value);
      row.appendChild(cell);
    }
  }

  // A header row and the team's row, as a two-column list: label, value.
  function verticalTable(table, part) {
    clear(table);
    if (!part || !Array.isArray(part.colunas)) return;
    const body = document.createElement('tbody');
    part.colunas.forEach((label, i) => {
      const row = document.createElement('tr');
      cells(row, [label], 'th');
      cells(row, [part.valores && part.valores[i] !== undefined ? part.valores[i] : ''], 'td');
      body.appendChild(row);
    });
    table.appendChild(body);
  }

  function table(element, header, rows, rowHeads) {
    clear(element);
    if (!Array.isArray(header)) return;
    const head = document.createElement('thead');
    const top = document.createElement('tr');
    cells(top, header, 'th');
    head.appendChild(top);
    element.appendChild(head);
    const body = document.createElement('tbody');
    for (const values of rows) {
      if (!Array.isArray(values)) continue;
      const row = document.createElement('tr');
      cells(row, values.slice(0, 1), rowHeads ? 'th' : 'td');
      cells(row, values.slice(1), 'td');
      body.appendChild(row);
    }
    element.appendChild(body);
  }

  function statusLine(s) {
    if (s.situacao !== 'aberta') return '';
    if (s.enviado) {
      return 'Enviado às ' + s.enviado + '; pode corrigir até o professor encerrar a rodada.';
    }
    return 'Ainda não enviado nesta rodada.';
  }

  function render(s) {
    const newRound = !state || state.rodada !== s.rodada;
    state = s;
    document.title = 'Tarvok — Equipe ' + s.equipe;
    show($('equipe'), 'Equipe ' + s.equipe);
    show($('rodada'), s.situacao === 'encerrada'
      ? 'Fim do jogo (' + s.rodadas + ' rodadas)'
      : 'Rodada ' + s.rodada + ' de ' + s.rodadas);

    const open = s.situacao === 'aberta';
    notice(open ? '' : (s.mensagem || 'A partida não aceita pedidos agora.'));
    inputs.forEach((input) => { input.disabled = !open; });
    send.disabled = !open || sending;
    // What the team is typing stays, unless the round moved on or it has been sent.
    if (newRound || !edited) {
      edited = false;
      MODES.forEach((mode, i) => {
        const value = s.pedido && typeof s.pedido[mode] === 'string' ? s.pedido[mode] : '';
        inputs[i].value = value;
      });
    }
    show($('situacao'), statusLine(s));

    verticalTable($('saldo'), s.saldo);
    const arrivals = s.chegadas || {};
    table($('chegadas'), Array.isArray(arrivals.colunas) ? ['Rodada'].concat(arrivals.colunas) : null,
      [['Chegam'].concat(Array.isArray(arrivals.valores) ? arrivals.valores : [])], true);
    const demand = s.demanda || {};
    table($('demanda'), demand.colunas, demand.linhas || []);
    const crises = $('crises');
    clear(crises);
    const lines = Array.isArray(s.crises) ? s.crises : [];
    for (const line of lines) {
      const item = document.createElement('li');
      item.textContent = String(line);
      crises.appendChild(item);
    }
    if (lines.length === 0) {
      const item = document.createElement('li');
      item.className = 'vazio';
      item.textContent = 'Nenhuma crise até agora.';
      crises.appendChild(item);
    }

    if (s.situacao === 'encerrada' || s.situacao === 'substituido') stop();
  }

  function stop() {
    finished = true;
    if (retryTimer) clearTimeout(retryTimer);
    retryTimer = null;
    if (socket) {
      const closing = socket;
      socket = null;
      closing.onclose = null;
      closing.close();
    }
    show($('conexao'), '');
  }

  function replaced() {
    notice('Este link não vale mais: o professor trocou o convite da sua equipe. ' +
      'Peça o novo link ao professor.');
    inputs.forEach((input) => { input.disabled = true; });
    send.disabled = true;
    show($('situacao'), '');
    stop();
  }

  async function fetchState() {
    const reply = await fetch(base + '/estado', { cache: 'no-store' });
    if (reply.status === 403) { replaced(); return; }
    if (!reply.ok) throw new Error('HTTP ' + reply.status);
    render(await reply.json());
  }

  function scheduleReconnect() {
    if (finished || retryTimer) return;
    show($('conexao'), 'Sem conexão com o computador do professor; tentando de novo…');
    retryTimer = setTimeout(() => {
      retryTimer = null;
      // Until the socket is back, the state comes from asking for it.
      fetchState().catch(() => {}).finally(connect);
    }, retryDelay);
    retryDelay = Math.min(retryDelay * 2, 30000);
  }

  function connect() {
    if (finished || socket) return;
    const scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    let ws;
    try {
      ws = new WebSocket(scheme + location.host + base + '/ws');
    } catch (e) {
      scheduleReconnect();
      return;
    }
    socket = ws;
    ws.onopen = () => {
      retryDelay = 1000;
      show($('conexao'), '');
    };
    ws.onmessage = (event) => {
      let s;
      try { s = JSON.parse(event.data); } catch (e) { return; }
      if (s && typeof s === 'object' && !s.erro) render(s);
    };
    ws.onclose = () => {
      if (socket === ws) socket = null;
      scheduleReconnect();
    };
  }

  function clean(input) {
    const digits = input.value.replace(/[^0-9]/g, '').slice(0, 3);
    if (digits !== input.value) {
      input.value = digits;
      show($('situacao'), 'Só algarismos, até três por modo.');
    }
  }

  inputs.forEach((input) => {
    input.addEventListener('beforeinput', (event) => {
      if (event.data && /[^0-9]/.test(event.data)) event.preventDefault();
    });
    input.addEventListener('input', () => {
      clean(input);
      edited = true;
    });
  });

  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!state || sending) return;
    inputs.forEach(clean);
    const order = { rodada: state.rodada };
    MODES.forEach((mode, i) => { order[mode] = inputs[i].value; });
    sending = true;
    send.disabled = true;
    show($('situacao'), 'Enviando…');
    try {
      const reply = await fetch(base + '/pedido', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(order),
        cache: 'no-store',
      });
      if (reply.status === 403) { sending = false; replaced(); return; }
      let body = null;
      try { body = await reply.json(); } catch (e) { body = null; }
      sending = false;
      if (reply.ok && body) {
        edited = false;
        render(body);
        return;
      }
      const why = body && typeof body.erro === 'string' ? body.erro
        : 'O pedido não foi aceito (erro ' + reply.status + ').';
      if (reply.status === 409) await fetchState().catch(() => {});
      send.disabled = !state || state.situacao !== 'aberta';
      show($('situacao'), why);
    } catch (e) {
      sending = false;
      send.disabled = false;
      show($('situacao'), 'Não foi possível falar com o computador do professor. Tente de novo.');
    }
  });

  if (!base) {
    notice('Link incompleto: abra o link que o professor deu à sua equipe.');
    send.disabled = true;
    return;
  }
  fetchState().catch(() => scheduleReconnect()).finally(connect);
})();
