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

  let current = -1;

  function showNewLines() {
    const count = engine.count();
    const fragment = document.createDocumentFragment();
    for (let i = rows.childElementCount; i < count; ++i) {
      const row = document.createElement('div');
      row.textContent = engine.line(i);
      fragment.append(row);
    }
    rows.append(fragment);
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
    const from = Math.max(current, 0);
    const page = visibleRows();
    const moves = {
      ArrowUp: current < 0 ? 0 : from - 1,
      ArrowDown: current < 0 ? 0 : from + 1,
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

  function openMenu(x, y) {
    PopupMenu1.hidden = false;
    const width = PopupMenu1.offsetWidth;
    const height = PopupMenu1.offsetHeight;
    PopupMenu1.style.left = `${Math.min(x, window.innerWidth - width)}px`;
    PopupMenu1.style.top = `${Math.min(y, window.innerHeight - height)}px`;
    Salvardilogo1.focus();
  }

  function closeMenu() {
    if (menuOpen()) {
      PopupMenu1.hidden = true;
      chat.focus();
    }
  }

  // From the keyboard the menu opens at the current line, as it does on the desktop.
  function openMenuAtCurrentLine() {
    const box = chat.getBoundingClientRect();
    const row = Math.max(current, topIndex());
    const y = box.top + 2 + (row - topIndex()) * kRowHeight + kRowHeight / 2;
    openMenu(box.left + box.width / 2, Math.min(y, box.bottom));
  }

  chat.addEventListener('contextmenu', (event) => {
    event.preventDefault();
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
  document.addEventListener('mousedown', (event) => {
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
    PopupMenu1.hidden = true;
    Salvardilogo1Click();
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

  const Salvardilogo1Click = handler(() => {
    const bytes = engine.file();
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    const link = document.createElement('a');
    link.href = `data:application/octet-stream;base64,${btoa(binary)}`;
    link.download = `${engine.name()}.txt`;
    link.click();
    input.focus(); // back where the user types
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
