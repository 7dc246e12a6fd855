'use strict';
// The window's behaviour in the page: pages, keys, the pause, the menu and the message box, the
// transcript list, and the session kept for the tab across a reload. Every transcript line, the
// text rules and the draws come from the engine compiled to WebAssembly; this script only moves
// bytes between it, the page and the tab's storage.
(() => {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');
  const root = document.documentElement;

  const entrada = $('entrada');
  const terapeuta = $('terapeuta');
  const nome = $('nome');
  const Button1 = $('Button1');
  const chat = $('chat');
  const rows = $('chat-rows');
  const news = $('chat-news');
  const Dizer = $('Dizer');
  const input = $('input');
  const PopupMenu1 = $('PopupMenu1');
  const Salvardilogo1 = $('Salvardilogo1');
  const dialog = $('MessageDlg');
  const notice = $('notice');

  const kLongPressMs = 500;
  const kPressSlop = 10; // CSS pixels a finger may drift during a long press
  const kFingerClearance = 24; // CSS pixels between a finger and the menu it opened
  // A row of the window never shows more characters than the list has pixels, and a few more
  // for marks; a wrapped row shows a line up to this many (the saved file keeps it whole).
  const kWindowCharacters = 553 + 16;
  const kWrappedCharacters = 4096;
  const kWhole = 0xFFFFFFFF;
  const kNewsKept = 3; // lines left in the screen readers' region once they have been read
  const apple = /^(Mac|iP)/.test(navigator.platform);

  const phoneLayout = () => root.dataset.layout === 'phone';

  // --- The engine, spoken to in bytes: UTF-8 in, UTF-8 or Windows-1252 out. -------------------

  class EngineError extends Error {}

  function engineOf(module) {
    const put = (text) => {
      const bytes = encoder.encode(text);
      const at = module._divanel_buffer(bytes.length);
      module.HEAPU8.set(bytes, at);
      return bytes.length;
    };
    const result = () => {
      const at = module._divanel_result();
      return module.HEAPU8.slice(at, at + module._divanel_result_size());
    };
    const text = () => decoder.decode(result());
    const kNoRule = -2; // a line no rule decided
    const kRefused = -2; // the call's text is not what it takes, or the call is not possible now
    const check = (status) => {
      if (status === -1) {
        throw new EngineError(text());
      }
      return status;
    };
    const accepted = (status) => check(status) === 0;
    return {
      seed(values) {
        for (const value of values) {
          module._divanel_seed_value(put(value));
        }
        return check(module._divanel_seed_apply()) === 1;
      },
      // The pause the address asks for, or null when it is no pause.
      pause(value) {
        const ms = check(module._divanel_pause(put(value)));
        return ms >= 0 ? ms : null;
      },
      // null when the session started; else what to tell the user.
      start(name) {
        return check(module._divanel_start(put(name))) === 1 ? text() : null;
      },
      // Whether a line can be said now (no reply is pending).
      maySay: () => module._divanel_may_say() === 1,
      // false when no line can be said now.
      say: (line) => accepted(module._divanel_say(put(line))),
      reply: () => check(module._divanel_reply()),
      // Whether what was typed during the pause is dropped once the reply is given.
      dropsTyped: () => module._divanel_drops_typed() === 1,
      // The reply pending, or null.
      pending() {
        const rule = check(module._divanel_pending());
        return rule === kRefused ? null : { reply: text(), rule };
      },
      count: () => module._divanel_count(),
      line(index, characters) {
        check(module._divanel_line(index, characters));
        return text();
      },
      // The rule that decided the reply on that line, or null.
      rule(index) {
        const rule = check(module._divanel_rule(index));
        return rule === kNoRule ? null : rule;
      },
      name() {
        check(module._divanel_name());
        return text();
      },
      draws() {
        check(module._divanel_draws());
        return text();
      },
      file() {
        check(module._divanel_file());
        return result();
      },
      cut(line) {
        check(module._divanel_cut(put(line)));
        return text();
      },
      reset: () => module._divanel_reset(),
      resumeName: (name) => accepted(module._divanel_resume_name(put(name))),
      resumeLine: (line, rule) => accepted(module._divanel_resume_line(put(line), rule ?? kNoRule)),
      resumePending: (reply, rule) => accepted(module._divanel_resume_pending(put(reply), rule)),
      resumeDraws: (state) => accepted(module._divanel_resume_draws(put(state))),
    };
  }

  let engine = null;

  // --- The message box: modal, like the desktop's, with its one OK button. --------------------

  function MessageDlg(caption, message, kind) {
    $('MessageDlg-caption').textContent = caption;
    $('MessageDlg-text').textContent = message;
    dialog.className = kind;
    dialog.showModal();
    $('MessageDlg-ok').focus();
  }
  $('MessageDlg-ok').addEventListener('click', () => dialog.close());
  // A click on the box or behind it leaves the focus on its button.
  dialog.addEventListener('mousedown', (event) => {
    if (event.target !== $('MessageDlg-ok')) {
      event.preventDefault();
    }
  });

  // A failure inside a handler ends that handler and is shown; the page goes on.
  function handler(body) {
    return (...args) => {
      try {
        body(...args);
      } catch (error) {
        MessageDlg('Divanel', error instanceof Error ? error.message : String(error), 'error');
      }
    };
  }

  // What the page has to say about its address or the tab, under the window (or above the
  // phone layout), one line each.
  const notices = new Map();
  function tell(topic, message) {
    notices.set(topic, message);
    notice.textContent = [...notices.values()].join('\n');
  }

  // --- The transcript list (list.js), the lines the engine's. --------------------------------

  const list = createTranscriptList({
    chat,
    rows,
    phoneLayout,
    lineText: (index, wrapped) => engine.line(index, wrapped ? kWrappedCharacters : kWindowCharacters),
  });

  // The screen readers' region hears each new line once, as it comes; the list itself is not
  // a live region, so rows coming into view as it scrolls are not read out.
  function announce(first, last) {
    for (let i = first; i <= last; ++i) {
      const line = document.createElement('div');
      line.textContent = engine.line(i, kWrappedCharacters);
      news.append(line);
    }
    while (news.childElementCount > kNewsKept) {
      news.firstElementChild.remove();
    }
  }

  function showNewLines({ heard = true } = {}) {
    const before = list.count;
    const count = engine.count();
    if (count === before) {
      return;
    }
    list.grow(count);
    if (heard) {
      announce(before, count - 1);
    }
  }

  // --- The transcript's context menu: right click, the menu key or Shift+F10. -----------------

  function menuOpen() {
    return !PopupMenu1.hidden;
  }

  // Opens the menu with its corner at (x, y), inside what the screen shows. Opened by a finger,
  // it is a finger's size and opens above the finger (or below it, where there is no room), so
  // neither the finger nor its lifting is on the item.
  function openMenu(x, y, { touch = false } = {}) {
    PopupMenu1.classList.toggle('touch', touch);
    PopupMenu1.hidden = false;
    const width = PopupMenu1.offsetWidth;
    const height = PopupMenu1.offsetHeight;
    const view = window.visualViewport;
    const left = view ? view.offsetLeft : 0;
    const top = view ? view.offsetTop : 0;
    const right = left + (view ? view.width : window.innerWidth);
    const bottom = top + (view ? view.height : window.innerHeight);
    let at = y;
    if (touch) {
      at = y - kFingerClearance - height >= top ? y - kFingerClearance - height : y + kFingerClearance;
      x -= width / 2;
    }
    PopupMenu1.style.left = `${Math.max(left, Math.min(x, right - width))}px`;
    PopupMenu1.style.top = `${Math.max(top, Math.min(at, bottom - height))}px`;
    viewWhenOpened = viewSize();
    Salvardilogo1.focus();
  }

  function closeMenu() {
    if (menuOpen()) {
      PopupMenu1.hidden = true;
      chat.focus();
    }
  }

  // The menu was placed for the screen as it was: a turn of the phone, a new size of the window
  // or a zoom closes it. Only the visible part growing back as an on-screen keyboard goes away
  // leaves it open, where it is, still in view.
  let viewWhenOpened = null;
  function viewSize() {
    const view = window.visualViewport;
    return {
      width: innerWidth,
      height: innerHeight,
      visibleWidth: view?.width ?? innerWidth,
      visibleHeight: view?.height ?? innerHeight,
      scale: view?.scale ?? 1,
      turned: screen.orientation?.type ?? '',
    };
  }
  function viewChanged() {
    if (!menuOpen() || viewWhenOpened === null) {
      return;
    }
    const was = viewWhenOpened;
    const now = viewSize();
    const same = (key) => Math.abs(now[key] - was[key]) < 0.5;
    if (!same('width') || !same('visibleWidth') || !same('scale') || now.turned !== was.turned
        || now.height < was.height - 0.5 || now.visibleHeight < was.visibleHeight - 0.5) {
      closeMenu();
    }
  }
  window.addEventListener('resize', viewChanged);
  window.visualViewport?.addEventListener('resize', viewChanged);
  screen.orientation?.addEventListener('change', viewChanged);

  // From the keyboard the menu opens at the line with the focus frame, as it does on the
  // desktop, or at the list's top line when that line is scrolled out of view.
  function openMenuAtCurrentLine() {
    const box = chat.getBoundingClientRect();
    const inView = (line) => line && line.top >= box.top && line.bottom <= box.bottom;
    const framed = list.rowElement(list.caretRow())?.getBoundingClientRect();
    const line = inView(framed) ? framed : list.rowElement(list.topIndex())?.getBoundingClientRect();
    openMenu(box.left + box.width / 2, line ? (line.top + line.bottom) / 2 : box.top);
  }

  // A long press of a finger or a pen on the transcript is its right click: about half a second
  // without moving. A scroll, a second finger or lifting the finger earlier opens nothing. Safari
  // on iOS never turns a long press into a context menu, so the page times it itself; where the
  // browser does (Chromium), whichever comes first opens the menu, once.
  let press = null;
  let held = null; // the pointer whose long press opened the menu, until it is lifted

  function endPress() {
    if (press !== null) {
      clearTimeout(press.timer);
      press = null;
    }
  }

  function openMenuByPress() {
    const { x, y, id } = press;
    endPress();
    held = id;
    if (!menuOpen()) {
      openMenu(x, y, { touch: true });
    }
  }

  chat.addEventListener('pointerdown', (event) => {
    endPress();
    held = null;
    if (event.pointerType === 'mouse' || !event.isPrimary || menuOpen()) {
      return;
    }
    press = {
      id: event.pointerId,
      x: event.clientX,
      y: event.clientY,
      top: chat.scrollTop,
      timer: setTimeout(openMenuByPress, kLongPressMs),
    };
  });
  chat.addEventListener('pointermove', (event) => {
    if (press !== null && event.pointerId === press.id
        && Math.hypot(event.clientX - press.x, event.clientY - press.y) > kPressSlop) {
      endPress();
    }
  });
  for (const type of ['pointerup', 'pointercancel']) {
    chat.addEventListener(type, endPress);
  }
  // The list scrolled under the finger: a scroll, not a press. (Rows measured as they come into
  // view may nudge the list by a pixel or two; that is no scroll of the finger's.)
  chat.addEventListener('scroll', () => {
    if (press !== null && Math.abs(chat.scrollTop - press.top) > kPressSlop) {
      endPress();
    }
  }, { passive: true });
  // The lifting of the finger that opened the menu makes no click and no selection.
  chat.addEventListener('touchend', (event) => {
    if (held !== null) {
      held = null;
      event.preventDefault();
    }
  }, { passive: false });

  chat.addEventListener('contextmenu', (event) => {
    event.preventDefault();
    if (press !== null) {
      openMenuByPress();
      return;
    }
    if (menuOpen()) {
      return;
    }
    if (event.button === 2 && (event.clientX !== 0 || event.clientY !== 0)) {
      openMenu(event.clientX, event.clientY);
    } else {
      openMenuAtCurrentLine();
    }
  });

  chat.addEventListener('keydown', (event) => {
    const menuKey = event.key === 'ContextMenu' && !event.shiftKey && !event.ctrlKey && !event.altKey;
    const shiftF10 = event.key === 'F10' && event.shiftKey && !event.ctrlKey && !event.altKey;
    if (menuKey || shiftF10) {
      event.preventDefault();
      if (!menuOpen()) {
        openMenuAtCurrentLine();
      }
    }
  });

  PopupMenu1.addEventListener('keydown', (event) => {
    event.stopPropagation();
    if (event.key === 'Escape' || event.key === 'Tab') {
      event.preventDefault();
      closeMenu();
    } else if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      Salvardilogo1.click();
    } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
      event.preventDefault();
      Salvardilogo1.focus();
    }
  });
  PopupMenu1.addEventListener('contextmenu', (event) => event.preventDefault());
  document.addEventListener('pointerdown', (event) => {
    if (menuOpen() && !PopupMenu1.contains(event.target)) {
      closeMenu();
    }
  }, true);
  Salvardilogo1.addEventListener('focusout', (event) => {
    if (!PopupMenu1.contains(event.relatedTarget) && event.relatedTarget !== null) {
      PopupMenu1.hidden = true;
    }
  });
  Salvardilogo1.addEventListener('click', () => {
    const byTouch = PopupMenu1.classList.contains('touch');
    PopupMenu1.hidden = true;
    // Back where the user types; after a long press, on the transcript, so that no on-screen
    // keyboard opens unasked.
    Salvardilogo1Click(byTouch ? chat : input);
  });

  // --- Text that goes into a box stops at its first line break, as the desktop's boxes do. ----

  function insertInto(box, text) {
    const kept = engine ? engine.cut(text) : text;
    box.focus();
    if (!document.execCommand('insertText', false, kept)) {
      box.setRangeText(kept, box.selectionStart, box.selectionEnd, 'end');
      box.dispatchEvent(new Event('input', { bubbles: true }));
    }
  }

  for (const box of [nome, input]) {
    box.addEventListener('paste', (event) => {
      event.preventDefault();
      insertInto(box, event.clipboardData.getData('text/plain'));
    });
    box.addEventListener('drop', (event) => {
      event.preventDefault();
      insertInto(box, event.dataTransfer.getData('text/plain'));
    });
    // Anything else that inserts text (input methods, autofill) goes through the same cut.
    box.addEventListener('beforeinput', (event) => {
      if (engine && event.inputType.startsWith('insert') && typeof event.data === 'string') {
        const kept = engine.cut(event.data);
        if (kept !== event.data) {
          event.preventDefault();
          insertInto(box, kept);
        }
      }
    });
  }

  // --- The session kept for the tab (keep.js): a reload goes on where it was. -------------------

  const keeper = createSessionKeeper({
    key: `divanel:${location.pathname}`,
    lineToKeep: (index) => [engine.line(index, kWhole), engine.rule(index)],
    onRefused: () => tell('kept', 'Esta aba não pôde guardar a conversa: se a página for recarregada, ela se perde.'),
  });

  let savedLines = 0; // the transcript's lines when it was last saved

  function keep() {
    const pending = engine.pending();
    keeper.keep({
      version: 1,
      name: engine.name(),
      count: engine.count(),
      draws: engine.draws(),
      pending,
      saved: savedLines,
    });
    guardUnload();
  }

  // Leaving the page, or closing it, while the transcript has lines not yet saved asks first.
  function warnUnsaved(event) {
    event.preventDefault();
    event.returnValue = '';
  }
  let warning = false;
  function guardUnload() {
    const unsaved = !terapeuta.hidden && engine !== null && engine.count() > savedLines;
    if (unsaved !== warning) {
      warning = unsaved;
      if (unsaved) {
        window.addEventListener('beforeunload', warnUnsaved);
      } else {
        window.removeEventListener('beforeunload', warnUnsaved);
      }
    }
  }

  // Takes up the session the tab kept: true when it is back, as it was; else the engine is as
  // new and the tab keeps nothing of it.
  function resume(record) {
    const valid = record.version === 1 && typeof record.name === 'string'
      && Number.isSafeInteger(record.count) && record.count >= 1 && typeof record.draws === 'string'
      && Number.isSafeInteger(record.saved) && record.saved >= 0 && record.saved <= record.count
      && (record.pending === null || (typeof record.pending === 'object'
        && typeof record.pending.reply === 'string' && Number.isInteger(record.pending.rule)));
    let back = false;
    try {
      back = valid && engine.resumeName(record.name);
      for (let i = 0; back && i < record.count; ++i) {
        const line = keeper.line(i);
        back = line !== null && engine.resumeLine(line.text, line.rule);
      }
      back = back && (record.pending === null || engine.resumePending(record.pending.reply, record.pending.rule))
        && engine.resumeDraws(record.draws);
    } catch {
      back = false; // the engine could not take it (its memory, say): a new session instead
    }
    if (!back) {
      engine.reset();
      keeper.drop();
      return false;
    }
    keeper.resumed(record.count);
    savedLines = record.saved;
    showConversation();
    showNewLines({ heard: false });
    list.setTopIndex(list.count - 1);
    Dizer.disabled = !engine.maySay();
    if (engine.pending() !== null) {
      falatimer = setTimeout(falatimerTimer, pauseMs);
    }
    guardUnload();
    return true;
  }

  function showConversation() {
    entrada.hidden = true;
    terapeuta.hidden = false;
    input.focus();
  }

  // --- The conversation: the window's handlers, step by step. ---------------------------------

  let pauseMs = 1000;
  let falatimer = null;

  const Button1Click = handler(() => {
    const refusal = engine.start(nome.value);
    if (refusal !== null) {
      MessageDlg('Warning', refusal, 'warning');
      return;
    }
    showNewLines();
    showConversation();
    keep();
  });

  const DizerClick = handler(() => {
    if (!engine.say(input.value)) {
      return; // a reply is pending: nothing is said until it is given
    }
    showNewLines();
    if (document.activeElement === Dizer) {
      input.focus(); // a disabled button keeps no focus; the next control takes it
    }
    Dizer.disabled = !engine.maySay();
    falatimer = setTimeout(falatimerTimer, pauseMs);
    list.setTopIndex(engine.count() - 1);
    input.value = '';
    keep();
  });

  const falatimerTimer = handler(() => {
    engine.reply();
    showNewLines();
    list.setTopIndex(engine.count() - 1);
    falatimer = null;
    if (engine.dropsTyped()) {
      input.value = ''; // what was typed during the pause is dropped
    }
    input.focus();
    Dizer.disabled = !engine.maySay();
    keep();
  });

  // Downloads the transcript's bytes under the name plus ".txt", then puts the focus back where
  // asked (or leaves it where it is).
  const Salvardilogo1Click = handler((focusAfter = null) => {
    const bytes = engine.file();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    const link = document.createElement('a');
    link.href = `data:application/octet-stream;base64,${btoa(binary)}`;
    link.download = `${engine.name()}.txt`;
    link.click();
    savedLines = engine.count();
    keep();
    focusAfter?.focus();
  });

  Button1.addEventListener('click', () => {
    if (engine) {
      Button1Click();
    }
  });
  Dizer.addEventListener('click', () => {
    if (engine && !Dizer.disabled) {
      DizerClick();
    }
  });

  // --- Keys: Enter presses the visible page's button; Tab goes round that page's controls;
  // Ctrl+S (⌘S on Apple's keyboards) saves the transcript, as "Salvar diálogo" does. --------------

  const tabOrder = new Map([
    [entrada, [Button1, nome]],
    [terapeuta, [chat, Dizer, input]],
  ]);
  const defaultButton = new Map([
    [entrada, [Button1, () => Button1Click()]],
    [terapeuta, [Dizer, () => DizerClick()]],
  ]);

  function visiblePage() {
    return entrada.hidden ? terapeuta : entrada;
  }

  // Ahead of the menu's own keys: Ctrl+S works with the menu open too, closing it.
  document.addEventListener('keydown', (event) => {
    const command = apple ? event.metaKey && !event.ctrlKey : event.ctrlKey && !event.metaKey;
    const s = event.key === 's' || event.key === 'S' || (event.key.length === 1 && !/[a-z]/i.test(event.key)
      && event.code === 'KeyS');
    if (!command || event.altKey || event.shiftKey || !s || visiblePage() !== terapeuta) {
      return; // on the welcome page, the browser's own
    }
    event.preventDefault();
    if (dialog.open || engine === null || event.repeat) {
      return;
    }
    const focused = menuOpen() ? chat : document.activeElement;
    if (menuOpen()) {
      PopupMenu1.hidden = true;
    }
    Salvardilogo1Click(focused);
  }, true);

  document.addEventListener('keydown', (event) => {
    if (dialog.open || menuOpen() || event.isComposing) {
      return;
    }
    const page = visiblePage();
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      event.preventDefault();
      const controls = tabOrder.get(page).filter((control) => !control.disabled);
      const at = controls.indexOf(document.activeElement);
      const step = event.shiftKey ? -1 : 1;
      const next = at < 0 ? (event.shiftKey ? controls.length - 1 : 0) : at + step;
      controls[(next + controls.length) % controls.length].focus();
      return;
    }
    if (event.key !== 'Enter' || !page.contains(event.target)) {
      return;
    }
    event.preventDefault();
    if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const [button, click] = defaultButton.get(page);
    if (engine && !button.disabled) {
      click();
    }
  });

  // --- Start-up: the welcome page with the focus in the name box, the draws seeded once; or
  // the session the tab kept, taken up where it was. --------------------------------------------

  // A kept session shows its page at once; its lines follow when the engine is ready.
  const kept = keeper.record();
  if (kept !== null) {
    showConversation();
    Dizer.disabled = true;
  } else {
    keeper.drop(); // lines of a record that is gone or unreadable
    nome.focus();
  }
  createDivanelEngine().then((module) => {
    engine = engineOf(module);
    const address = new URLSearchParams(location.search);
    const started = handler(() => {
      const pauses = address.getAll('pause').map((value) => engine.pause(value));
      if (pauses.includes(null)) {
        tell('pause', `Pausa inválida em ?pause=, ignorada: a pausa é de ${pauseMs} ms.`);
      } else if (pauses.length > 0) {
        pauseMs = pauses.at(-1);
      }
      Dizer.disabled = false;
      if (kept !== null && resume(kept)) {
        return;
      }
      if (kept !== null) {
        entrada.hidden = false;
        terapeuta.hidden = true;
        nome.focus();
      }
      const seeds = address.getAll('seed');
      if (!engine.seed(seeds) && seeds.length > 0) {
        tell('seed', 'Semente inválida em ?seed=, ignorada: o relógio sorteia.');
      }
    });
    started();
    root.dataset.ready = 'true';
    performance.mark('divanel-ready');
  }, (error) => {
    MessageDlg('Divanel', String(error && error.message ? error.message : error), 'error');
  });
})();
