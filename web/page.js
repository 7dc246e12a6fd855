'use strict';
// The window's behaviour in the page: pages, keys, the pause, the menu and the message box.
// Every transcript line, the text rules and the draws come from the engine compiled to
// WebAssembly; this script only moves bytes between it and the page.
(() => {
  const $ = (id) => document.getElementById(id);
  const encoder = new TextEncoder();
  const decoder = new TextDecoder('utf-8');

  const entrada = $('entrada');
  const terapeuta = $('terapeuta');
  const nome = $('nome');
  const Button1 = $('Button1');
  const chat = $('chat');
  const rows = $('chat-rows');
  const Dizer = $('Dizer');
  const input = $('input');
  const PopupMenu1 = $('PopupMenu1');
  const Salvardilogo1 = $('Salvardilogo1');
  const dialog = $('MessageDlg');

  const kRowHeight = 13;
  const kPauseMs = 1000;
  const kLongPressMs = 500;
  const kPressSlop = 10; // CSS pixels a finger may drift during a long press
  const kFingerClearance = 24; // CSS pixels between a finger and the menu it opened
  // A row never shows more characters than the list has pixels, and a few more for marks.
  const kVisibleCharacters = 553 + 16;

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
    const check = (status) => {
      if (status < 0) {
        throw new EngineError(decoder.decode(result()));
      }
      return status;
    };
    return {
      seed(values) {
        for (const value of values) {
          module._divanel_seed_value(put(value));
        }
        return check(module._divanel_seed_apply()) === 1;
      },
      // null when the session started; else what to tell the user.
      start(name) {
        return check(module._divanel_start(put(name))) === 1 ? decoder.decode(result()) : null;
      },
      say: (line) => check(module._divanel_say(put(line))),
      reply: () => check(module._divanel_reply()),
      count: () => module._divanel_count(),
      line(index) {
        check(module._divanel_line(index, kVisibleCharacters));
        return decoder.decode(result());
      },
      name() {
        check(module._divanel_name());
        return decoder.decode(result());
      },
      file() {
        check(module._divanel_file());
        return result();
      },
      cut(text) {
        check(module._divanel_cut(put(text)));
        return decoder.decode(result());
      },
    };
  }

  let engine = null;

  // --- The message box: modal, like the desktop's, with its one OK button. --------------------

  function MessageDlg(caption, text, kind) {
    $('MessageDlg-caption').textContent = caption;
    $('MessageDlg-text').textContent = text;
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

  // --- The transcript list. ---------------------------------------------------------------------

  // The chosen line, or -1 while none is; the focus frame is on it, or on the newest line.
  let current = -1;
  let caret = -1;

  function caretRow() {
    return current >= 0 ? current : rows.childElementCount - 1;
  }

  function placeCaret() {
    const row = caretRow();
    if (row !== caret) {
      rows.children[caret]?.classList.remove('caret');
      rows.children[row]?.classList.add('caret');
      caret = row;
    }
  }

  function showNewLines() {
    const count = engine.count();
    const fragment = document.createDocumentFragment();
    for (let i = rows.childElementCount; i < count; ++i) {
      const row = document.createElement('div');
      row.textContent = engine.line(i);
      fragment.append(row);
    }
    rows.append(fragment);
    placeCaret();
  }

  function visibleRows() {
    return Math.max(1, Math.floor(chat.clientHeight / kRowHeight));
  }

  // Scrolls so the line of that index is at the top, as far as the list can scroll.
  function setTopIndex(index) {
    chat.scrollTop = Math.max(0, index) * kRowHeight;
  }

  function topIndex() {
    return Math.round(chat.scrollTop / kRowHeight);
  }

  function setCurrent(row) {
    const count = rows.childElementCount;
    if (count === 0) {
      return;
    }
    rows.children[current]?.classList.remove('current');
    current = Math.min(Math.max(row, 0), count - 1);
    rows.children[current].classList.add('current');
    placeCaret();
    if (current < topIndex()) {
      setTopIndex(current);
    } else if (current >= topIndex() + visibleRows()) {
      setTopIndex(current - visibleRows() + 1);
    }
  }

  chat.addEventListener('mousedown', (event) => {
    if (event.button === 0 && event.target.parentElement === rows) {
      setCurrent(Array.prototype.indexOf.call(rows.children, event.target));
    }
  });

  chat.addEventListener('keydown', (event) => {
    if (event.shiftKey || event.ctrlKey || event.altKey || event.metaKey) {
      return;
    }
    const from = caretRow();
    const page = visibleRows();
    const moves = {
      ArrowUp: from - 1,
      ArrowDown: from + 1,
      PageUp: from - page + 1,
      PageDown: from + page - 1,
      Home: 0,
      End: rows.childElementCount - 1,
    };
    if (event.key in moves) {
      event.preventDefault();
      setCurrent(moves[event.key]);
    }
  });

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
    Salvardilogo1.focus();
  }

  function closeMenu() {
    if (menuOpen()) {
      PopupMenu1.hidden = true;
      chat.focus();
    }
  }

  // From the keyboard the menu opens at the line with the focus frame, as it does on the
  // desktop, or at the list's top line when that line is scrolled out of view.
  function openMenuAtCurrentLine() {
    const box = chat.getBoundingClientRect();
    const row = rows.children[caretRow()];
    const line = row?.getBoundingClientRect();
    const y = line && line.top >= box.top && line.bottom <= box.bottom
      ? (line.top + line.bottom) / 2
      : box.top + (box.height / chat.offsetHeight) * (2 + kRowHeight / 2);
    openMenu(box.left + box.width / 2, y);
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
  chat.addEventListener('scroll', endPress, { passive: true });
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
    Salvardilogo1Click(byTouch);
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

  // --- The conversation: the window's handlers, step by step. ---------------------------------

  let falatimer = null;

  const Button1Click = handler(() => {
    const refusal = engine.start(nome.value);
    if (refusal !== null) {
      MessageDlg('Warning', refusal, 'warning');
      return;
    }
    showNewLines();
    entrada.hidden = true;
    terapeuta.hidden = false;
    input.focus();
  });

  const DizerClick = handler(() => {
    engine.say(input.value);
    showNewLines();
    if (document.activeElement === Dizer) {
      input.focus(); // a disabled button keeps no focus; the next control takes it
    }
    Dizer.disabled = true;
    falatimer = setTimeout(falatimerTimer, kPauseMs);
    setTopIndex(engine.count() - 1);
    input.value = '';
  });

  const falatimerTimer = handler(() => {
    const rule = engine.reply();
    showNewLines();
    rows.lastElementChild.dataset.rule = rule; // which rule answered, for whoever inspects
    setTopIndex(engine.count() - 1);
    falatimer = null;
    input.value = ''; // what was typed during the pause is dropped
    input.focus();
    Dizer.disabled = false;
  });

  const Salvardilogo1Click = handler((byTouch) => {
    const bytes = engine.file();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    const link = document.createElement('a');
    link.href = `data:application/octet-stream;base64,${btoa(binary)}`;
    link.download = `${engine.name()}.txt`;
    link.click();
    // Back where the user types; after a long press, on the transcript, so that no on-screen
    // keyboard opens unasked.
    (byTouch ? chat : input).focus();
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

  // --- Keys: Enter presses the visible page's button; Tab goes round that page's controls. ----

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

  // --- Start-up: the welcome page with the focus in the name box, the draws seeded once. -----

  nome.focus();
  createDivanelEngine().then((module) => {
    engine = engineOf(module);
    const seeds = new URLSearchParams(location.search).getAll('seed');
    const seeded = handler(() => {
      if (!engine.seed(seeds) && seeds.length > 0) {
        $('notice').textContent = 'Semente inválida em ?seed=, ignorada: o relógio sorteia.';
      }
    });
    seeded();
    document.documentElement.dataset.ready = 'true';
    performance.mark('divanel-ready');
  }, (error) => {
    MessageDlg('Divanel', String(error && error.message ? error.message : error), 'error');
  });
})();
